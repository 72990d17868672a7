// GoogleTest first: with the X headers (needed for the clipboard's private server) come clashing macros.
#include <gtest/gtest.h>

// Must come before the first JUCE header, which reads it to decide whether to bring in the X
// headers and the XWindowSystem class used by the clipboard test.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "aspecto/Aspecto.h"
#include "panel_principal/PanelPrincipal.h"
#include "panel_resolve/ModoAjuste.h"
#include "tests/Entorno.h"
#include "tests/Pintura.h"
#include "tests/Usuario.h"

#include <cstring>
#include <new>

#include "tests/ServidorX.h"   // last: the X headers define macros

namespace
{
    // An isolated user with the application's look as default, and an engine package whose script text
    // decides what the engine can do.
    struct Prueba : Usuario
    {
        Prueba() : porDefecto (aspecto) {}

        // The engine is never run to learn its abilities here: flags such as --pistas or
        // --limpiador merely have to appear in the script text, even in a comment. The tests call
        // this before building the panel, so that the panel finds the engine from the start.
        void instalarMotor (const juce::String& textoScript, bool modelos = false)
        {
            const auto script = crear ("paquete/velora_estudio.py", textoScript);
            variables.poner ("VELORA_ESTUDIO_PYTHON", "/usr/bin/python3");
            variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
            // The v1 and v2 cleaners are tested as available only with these two model files in
            // place.
            if (modelos)
            {
                crear ("paquete/modelos/denoiser.safetensors");
                crear ("paquete/modelos/reuse_la.onnx");
            }
        }

        juce::File clip (const juce::String& nombre) const    { return crearWav ("clips/" + nombre); }

        // Declared before porDefecto, which is built from it: members are constructed in this
        // order and destroyed in reverse, so the look outlives the object that installs it.
        Aspecto aspecto;
        AspectoPorDefecto porDefecto;
    };

    // The 30 ms of message loop let the click handler run before this returns; checks made
    // straight after triggerClick would still see the old state. JUCE ignores the click if the
    // button is disabled.
    void pulsar (juce::Button& boton)
    {
        boton.triggerClick();   // delivered as a message
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    // The component pointer is borrowed from the panel under test, so a table must not be used
    // after that panel is gone.
    struct Limites { const char* nombre; juce::Component* hijo; juce::Rectangle<int> esperado; };
}

TEST (PanelPrincipal, DisposicionEnLasDosVistas)
{
    Prueba p;
    PanelPrincipal panel;
    ASSERT_EQ (panel.getWidth(), 560);
    ASSERT_EQ (panel.getHeight(), 674) << "the list's place is always there";

    // These bounds must hold in both views, so switching moves none of them. The columns fill the
    // 520 px between the 20 px margins: three cleaner buttons give 3 * 168 + 2 * 8 = 520, two mode
    // buttons 2 * 256 + 8 = 520.
    const Limites comunes[] = {
        { "titulo", &panel.titulo, { 50, 20, 490, 28 } },
        { "subtitulo", &panel.subtitulo, { 20, 48, 520, 20 } },
        { "botonEstudio", &panel.botonEstudio, { 20, 82, 256, 34 } },
        { "botonNatural", &panel.botonNatural, { 284, 82, 256, 34 } },
        { "descripcionModo", &panel.descripcionModo, { 20, 116, 520, 36 } },
        { "botonRapida", &panel.botonRapida, { 20, 156, 168, 30 } },
        { "botonV1", &panel.botonV1, { 196, 156, 168, 30 } },
        { "botonV2", &panel.botonV2, { 372, 156, 168, 30 } },
        { "descripcionLimpiador", &panel.descripcionLimpiador, { 20, 186, 520, 34 } },
        { "etiquetaSonoridad", &panel.etiquetaSonoridad, { 20, 224, 74, 26 } },
        { "selectorSonoridad", &panel.selectorSonoridad, { 94, 224, 218, 26 } },
        { "etiquetaNucleos", &panel.etiquetaNucleos, { 332, 224, 60, 26 } },
        { "selectorNucleos", &panel.selectorNucleos, { 392, 224, 148, 26 } },
        { "botonResolve", &panel.botonResolve, { 20, 622, 170, 32 } },
        { "botonAjustar", &panel.botonAjustar, { 370, 622, 170, 32 } },
        { "lista", &panel.lista, { 20, 472, 520, 138 } },
    };
    const Limites soltar[] = {
        { "lineaEstado", &panel.lineaEstado, { 44, 328, 472, 40 } },
        { "barra", &panel.barra, { 74, 381, 412, 6 } },
    };
    // The guide fits inside the card that replaces the drop zone: 20 + 14 = 34 on the left, and
    // the path plus the copy button, 372 + 120 = 492, span exactly the width of the instructions
    // above them.
    const Limites guia[] = {
        { "instrucciones", &panel.instrucciones, { 34, 266, 492, 154 } },
        { "rutaLanzador", &panel.rutaLanzador, { 34, 420, 372, 30 } },
        { "botonCopiar", &panel.botonCopiar, { 406, 420, 120, 30 } },
    };

    // A generic lambda, because the three tables are arrays of different lengths and so of
    // different types.
    const auto comprobar = [] (const auto& tabla)
    {
        for (const auto& l : tabla)
            EXPECT_EQ (l.hijo->getBounds(), l.esperado) << l.nombre;
    };

    comprobar (comunes);
    comprobar (soltar);
    EXPECT_EQ (panel.icono, juce::Rectangle<float> (20.0f, 22.0f, 24.0f, 24.0f));
    EXPECT_EQ (panel.zonaSoltar, juce::Rectangle<int> (20, 256, 520, 204));
    EXPECT_TRUE (panel.lineaEstado.isVisible());
    EXPECT_FALSE (panel.barra.isVisible()) << "no job";
    EXPECT_FALSE (panel.instrucciones.isVisible());
    EXPECT_FALSE (panel.botonCopiar.isVisible());
    EXPECT_FALSE (panel.rutaLanzador.isVisible());
    EXPECT_EQ (panel.botonResolve.getButtonText(), texto ("Usar desde Resolve", "Use from Resolve"));

    pulsar (panel.botonResolve);
    ASSERT_TRUE (panel.verResolve);
    comprobar (comunes);
    comprobar (guia);
    EXPECT_EQ (panel.tarjeta, juce::Rectangle<int> (20, 256, 520, 204));
    // An empty drop zone marks the set-up view; the card takes over the very same rectangle, and
    // returning must restore the zone.
    EXPECT_TRUE (panel.zonaSoltar.isEmpty());
    EXPECT_FALSE (panel.lineaEstado.isVisible());
    EXPECT_TRUE (panel.instrucciones.isVisible());
    EXPECT_TRUE (panel.botonCopiar.isVisible());
    EXPECT_TRUE (panel.rutaLanzador.isVisible());
    EXPECT_TRUE (panel.titulo.isVisible() && panel.botonAjustar.isVisible());
    EXPECT_EQ (panel.botonResolve.getButtonText(), texto ("Volver", "Back"));

    pulsar (panel.botonResolve);
    EXPECT_FALSE (panel.verResolve);
    EXPECT_EQ (panel.zonaSoltar, juce::Rectangle<int> (20, 256, 520, 204));
    EXPECT_TRUE (panel.lineaEstado.isVisible());
}

TEST (PanelPrincipal, ZonaDeSoltarAlArrastrarYSinArrastrar)
{
    Prueba p;
    PanelPrincipal panel;

    struct Caso { bool arrastrando; juce::Colour relleno; juce::Colour trazo; };
    // While dragging, the fill is the window background with a 10% layer of accent, and the dashes
    // turn to full accent. The tests compare against the blended colour because the painted pixels
    // are opaque.
    const Caso casos[] = {
        { false, tema::grisSuperficie, tema::grisPista },
        { true, tema::grisFondo.overlaidWith (tema::acento.withAlpha (0.1f)), tema::acento },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.arrastrando);
        if (c.arrastrando)
            panel.fileDragEnter ({}, 100, 300);
        else
            panel.fileDragExit ({});
        // Magenta lies behind the panel so that a spot the panel forgot to paint would match none
        // of the expected colours.
        const auto imagen = pintarSobre (panel, juce::Colours::magenta);

        // This pixel is 20 px inside the zone on both axes; the next one, at x = 10, lies in the
        // margin and must keep the window background even during a drag.
        EXPECT_TRUE (colorCercano (imagen.getPixelAt (40, 276), c.relleno)) << hex (imagen.getPixelAt (40, 276));
        EXPECT_TRUE (colorCercano (imagen.getPixelAt (10, 276), tema::grisFondo));

        // The top edge, away from the corners: dashes of 5 and gaps of 4 along the 1 px outline.
        int trazo = 0, hueco = 0;
        // Of the 440 pixels read, 5/9 should be dash (about 244) and 4/9 gap (about 196). Pixels
        // where a dash ends blend both colours and may count as neither, hence the wide limits:
        // between 195 and 293 dashes, and over 146 gaps.
        for (int x = 60; x < 500; ++x)
        {
            const auto px = imagen.getPixelAt (x, 256);
            if (colorCercano (px, c.trazo, 12))       ++trazo;
            else if (colorCercano (px, c.relleno, 12)) ++hueco;
        }
        EXPECT_GT (trazo, 440 * 4 / 9) << trazo << " / " << hueco;
        EXPECT_LT (trazo, 440 * 6 / 9);
        EXPECT_GT (hueco, 440 * 3 / 9);
    }

    // Even a drop with no files has to end the dragging look, since no exit call follows here.
    panel.filesDropped ({}, 100, 300);
    EXPECT_FALSE (panel.arrastrando);

    // The set-up view: a plain card, no dashed outline.
    panel.verResolve = true;
    // Setting the flag by hand skips what a click on the button does, so the layout has to be
    // redone before painting.
    panel.resized();
    const auto imagen = pintarSobre (panel, juce::Colours::magenta);
    for (int x = 60; x < 500; x += 7)
        EXPECT_TRUE (colorCercano (imagen.getPixelAt (x, 256), tema::grisSuperficie)) << x;
}

TEST (PanelPrincipal, SoloArrastresConClipsAdmitidos)
{
    Prueba p;
    PanelPrincipal panel;
    const auto wav = p.clip ("voz.wav");
    const auto texto1 = p.crear ("clips/notas.txt", "hola");
    const auto texto2 = p.crear ("clips/guion.md", "hola");
    const auto video = p.crear ("clips/toma.mov", "no es audio");

    struct Caso { const char* nombre; juce::StringArray archivos; bool interesa; };
    // One admitted clip is enough for a mixed drag to be of interest. The extension alone is not:
    // a missing wav is refused, so the files are looked up on disk.
    const Caso casos[] = {
        { "solo texto", { texto1.getFullPathName(), texto2.getFullPathName() }, false },
        { "video sin decodificador", { video.getFullPathName() }, false },
        { "texto y wav", { texto1.getFullPathName(), wav.getFullPathName() }, true },
        { "wav que no existe", { p.archivo ("clips/falta.wav").getFullPathName() }, false },
        { "nada", {}, false },
    };
    for (const auto& c : casos)
        EXPECT_EQ (panel.isInterestedInFileDrag (c.archivos), c.interesa) << c.nombre;

    // A drop with nothing admitted changes nothing.
    panel.filesDropped ({ texto1.getFullPathName() }, 10, 10);
    EXPECT_TRUE (panel.pendientes.isEmpty());
}

TEST (PanelPrincipal, NombresDeResultado)
{
    Prueba p;
    const auto clip = p.crear ("clips/entrevista.mov", "x");
    const char* esperados[] = { "entrevista (Velora Voice).wav", "entrevista (Velora Voice)(2).wav",
                                "entrevista (Velora Voice)(3).wav" };
    for (const auto* nombre : esperados)
    {
        const auto resultado = archivoResultado (clip);
        EXPECT_EQ (resultado.getFileName(), nombre);
        EXPECT_EQ (resultado.getParentDirectory(), clip.getParentDirectory());
        // Occupying the name just returned forces the next round on to the following number.
        // Numbering starts at 2, since the plain name counts as the first, and the result is a
        // .wav beside the clip even though the clip is a .mov.
        resultado.replaceWithText ("ocupado");
    }
}

TEST (PanelPrincipal, ReglaDeEntrega)
{
    struct Caso { bool destino, pistas, ajustar; double fondo; bool natural; double intensidad; bool entrega; };
    // A destination and stems are both required; no setting makes up for a missing one. Beyond
    // that, any one reason is enough: adjusting is on, the background is above 0, or the intensity
    // is below 100, even at 99.9. Natural mode ignores intensity, so the fifth row, at 80 with no
    // background, is not handed over.
    const Caso casos[] = {
        { true, true, true, 0, false, 100, true },
        { true, true, false, 0, false, 100, false },
        { true, true, false, 0.5, true, 100, true },
        { true, true, false, 0, false, 80, true },
        { true, true, false, 0, true, 80, false },
        { true, true, false, 0, false, 99.9, true },
        { false, true, true, 50, false, 0, false },     // nobody to hand over to
        { true, false, true, 50, false, 0, false },     // the engine gives no stems
    };
    for (const auto& c : casos)
        EXPECT_EQ (entregarParaAjustar (c.destino, c.pistas, c.ajustar, c.fondo, c.natural, c.intensidad), c.entrega)
            << c.ajustar << " " << c.fondo << " " << c.natural << " " << c.intensidad;
}

// With adjusting on, one clip at a time goes to its adjust panel; the next waits, "ready to adjust", until the
// panel has been closed; each row ends in the outcome the panel reports.
TEST (PanelPrincipal, ConAjusteUnClipALaVez)
{
    Prueba p;
    p.instalarMotor ("# --pistas\n");
    guardarPreferencia ("ajustar", true);
    PanelPrincipal panel;
    panel.revelar = [] (const juce::File&) {};

    std::vector<std::pair<juce::File, juce::File>> entregados;
    // Returning true tells the panel the clip was accepted. Recording each pair shows both the
    // order of the handovers and the result file proposed for each one.
    panel.alAjustar = [&] (const juce::File& e, const juce::File& s) { entregados.emplace_back (e, s); return true; };

    const auto a = p.clip ("a.wav"), b = p.clip ("b.wav"), c = p.clip ("c.wav");
    // Clip a is dropped twice on purpose: both copies keep their own row, so the queue holds four.
    // The first handover happens inside this call, with no message loop needed.
    panel.filesDropped ({ a.getFullPathName(), b.getFullPathName(), a.getFullPathName(), c.getFullPathName() }, 0, 0);

    using E = ClipEnCola::Estado;
    ASSERT_EQ (entregados.size(), 1u) << "one adjust panel at a time";
    EXPECT_EQ (entregados[0].first, a);
    EXPECT_EQ (entregados[0].second.getFileName(), "a (Velora Voice).wav");
    ASSERT_EQ (panel.cola.size(), 4u);
    EXPECT_EQ (panel.cola[0].estado, E::entregado);
    EXPECT_EQ (textoEstado (panel.cola[1]), texto ("Listo para ajustar", "Ready to adjust"));
    EXPECT_EQ (textoEstado (panel.cola[2]), texto ("En espera", "Waiting"));
    // One clip in its panel plus three waiting make 4. No engine job runs in this window
    // meanwhile, as the null trabajo confirms.
    EXPECT_EQ (panel.clipsEnCurso(), 4) << "the clip in its panel counts";
    EXPECT_EQ (panel.trabajo, nullptr);

    // Applied: the row is done with its result, but the next clip waits until the panel has gone.
    panel.ajusteTermino (a, { FinAjuste::Como::listo, entregados[0].second, {} });
    // Two separate calls drive the queue: ajusteTermino settles the row and lowers the count,
    // while ajusteCerrado releases the next clip. Starting the next one on the first call would
    // put two panels up at once.
    EXPECT_EQ (panel.cola[0].estado, E::listo);
    EXPECT_EQ (textoEstado (panel.cola[0]), texto ("Listo: ", "Done: ") + "a (Velora Voice).wav");
    EXPECT_EQ (entregados.size(), 1u);
    EXPECT_EQ (panel.clipsEnCurso(), 3);
    panel.ajusteCerrado (a);
    ASSERT_EQ (entregados.size(), 2u);
    EXPECT_EQ (entregados[1].first, b);
    EXPECT_EQ (panel.cola[1].estado, E::entregado);
    EXPECT_EQ (textoEstado (panel.cola[2]), texto ("Listo para ajustar", "Ready to adjust"));

    // Cancelled, then failed with its message, then a panel closed without a word counts as cancelled.
    panel.ajusteTermino (b, { FinAjuste::Como::cancelado, {}, {} });
    panel.ajusteCerrado (b);
    EXPECT_EQ (panel.cola[1].estado, E::cancelado);
    EXPECT_EQ (textoEstado (panel.cola[1]), texto ("Cancelado", "Canceled"));
    ASSERT_EQ (entregados.size(), 3u);
    // The same file as row 0, which is already done. The outcome must go to the row now handed
    // over, row 2, so matching by file alone would overwrite a finished result.
    panel.ajusteTermino (a, { FinAjuste::Como::fallo, {}, juce::String::fromUTF8 ("el motor se rompió") });
    EXPECT_EQ (panel.cola[2].estado, E::fallo);
    EXPECT_EQ (panel.cola[2].mensaje, juce::String::fromUTF8 ("el motor se rompió"));
    panel.ajusteCerrado (a);
    ASSERT_EQ (entregados.size(), 4u);
    EXPECT_EQ (entregados[3].first, c);
    // No ajusteTermino came for c, so closing has to settle its row; otherwise it would stay
    // handed over and keep counting as in progress.
    panel.ajusteCerrado (c);
    EXPECT_EQ (panel.cola[3].estado, E::cancelado);

    EXPECT_EQ (panel.clipsEnCurso(), 0);
    EXPECT_TRUE (panel.pendientes.isEmpty());
    // The first a is done, the second a failed, and b and c were cancelled, which gives 1, 1 and
    // 2.
    EXPECT_EQ (textoCabecera (panel.cola, panel.tanda, false),
               velora::enEspanol() ? juce::String::fromUTF8 ("1 listo · 1 con error · 2 cancelados")
                                   : juce::String::fromUTF8 ("1 done · 1 failed · 2 canceled"));
}

// A clip the adjust screen cannot take (longer than its limit, or a type it cannot read) is enhanced here,
// and its row says why it was not adjusted.
TEST (PanelPrincipal, ConAjusteUnClipQueNoSePuedeAjustarDiceElPorque)
{
    Prueba p;
    p.instalarMotor ("# --pistas\n");
    guardarPreferencia ("ajustar", true);
    PanelPrincipal panel;
    panel.revelar = [] (const juce::File&) {};
    int entregas = 0;
    panel.alAjustar = [&] (const juce::File&, const juce::File&) { ++entregas; return true; };

    const auto largo = p.clip ("largo.wav");
    // One second over the limit. Writing at 1000 samples a second keeps so long a file small: for
    // the 15 minutes named in the message, 901 * 1000 = 901000 samples.
    escribirWav (largo, static_cast<int> (duracionMaximaAjuste + 1.0) * 1000, 1000.0);
    const auto roto = p.clip ("roto.wav");
    // The name still ends in .wav but the content cannot be read as audio, so the refusal has to
    // come from opening the file.
    roto.replaceWithText ("RIFF sin nada");

    struct Caso { juce::File clip; const char* es; const char* en; };
    const Caso casos[] = {
        { largo, "sin ajustar: dura más de 15 minutos", "not adjusted: it is longer than 15 minutes" },
        { roto, "sin ajustar: la pantalla de ajuste no puede leer este archivo", "not adjusted: the adjust screen can't read this file" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.clip.getFileName());
        EXPECT_EQ (razonSinAjuste (c.clip), juce::String::fromUTF8 (velora::enEspanol() ? c.es : c.en));
    }
    // An empty reason means the adjust screen can take the clip.
    EXPECT_EQ (razonSinAjuste (p.clip ("corto.wav")), "");

    panel.filesDropped ({ largo.getFullPathName() }, 0, 0);
    // The callback would have accepted it, so a count of 0 shows that the length was checked
    // before offering the clip.
    EXPECT_EQ (entregas, 0);
    ASSERT_NE (panel.trabajo, nullptr) << "enhanced in the main window";
    ASSERT_EQ (panel.cola.size(), 1u);
    EXPECT_EQ (panel.cola[0].nota, razonSinAjuste (largo));
}

TEST (PanelPrincipal, SinMotorElClipEspera)
{
    Prueba p;
    PanelPrincipal panel;
    // It says what to run: this checkout's installer, since the tests run from its build folder.
    const auto instalar = carpetaDePruebas().getParentDirectory().getChildFile ("paquete_estudio/instalar");
    EXPECT_EQ (panel.lineaEstado.getText(),
               texto ("Falta el paquete Estudio (el motor de mejora). Para instalarlo, ejecuta: '",
                      "The Studio package (the enhancement engine) is missing. To install it, run: '")
                   + instalar.getFullPathName() + "'");
    // Without an engine the clip is still accepted and stays pending; no job is started that could
    // only fail.
    const auto a = p.clip ("a.wav");
    panel.filesDropped ({ a.getFullPathName() }, 0, 0);
    EXPECT_EQ (panel.pendientes.size(), 1);
    EXPECT_EQ (panel.trabajo, nullptr);
}

TEST (Opciones, CadaPulsacionGuardaSuPreferencia)
{
    Prueba p;
    p.instalarMotor ("# --limpiador --pistas\n", true);
    // Saved before the panel exists, and different from what is clicked later, so the first checks
    // prove that the panel starts from the stored choices.
    guardarPreferencia ("modo", "natural");
    guardarPreferencia ("limpiador", "v1");
    guardarPreferencia ("ajustar", false);
    PanelPrincipal panel;

    EXPECT_TRUE (panel.botonNatural.getToggleState());
    EXPECT_FALSE (panel.botonEstudio.getToggleState());
    EXPECT_TRUE (panel.botonV1.getToggleState());
    EXPECT_TRUE (panel.botonV1.isEnabled() && panel.botonV2.isEnabled() && panel.botonAjustar.isEnabled());
    EXPECT_FALSE (panel.botonAjustar.getToggleState());
    EXPECT_EQ (panel.botonAjustar.getButtonText(), texto ("Ajustar al terminar: no", "Adjust when done: off"));
    EXPECT_TRUE (panel.descripcionModo.getText().startsWith (texto ("Quita el ruido", "Removes noise")));
    EXPECT_TRUE (panel.descripcionLimpiador.getText().startsWith ("v1:"));

    // Reads the preferences afresh on each call, so the checks see what was stored and not what
    // the buttons show.
    const auto preferencia = [] (const char* clave) { return leerPreferencias()[clave]; };

    pulsar (panel.botonEstudio);
    EXPECT_EQ (preferencia ("modo").toString(), "estudio");
    EXPECT_TRUE (panel.descripcionModo.getText().startsWith (texto ("Regenera", "Rebuilds")));

    pulsar (panel.botonV2);
    EXPECT_EQ (preferencia ("limpiador").toString(), "v2");
    EXPECT_TRUE (panel.descripcionLimpiador.getText().startsWith ("v2:"));
    pulsar (panel.botonRapida);
    EXPECT_EQ (preferencia ("limpiador").toString(), "rapido");
    EXPECT_FALSE (panel.botonV2.getToggleState());

    pulsar (panel.botonAjustar);
    EXPECT_TRUE (static_cast<bool> (preferencia ("ajustar")));
    EXPECT_EQ (panel.botonAjustar.getButtonText(), texto ("Ajustar al terminar: sí", "Adjust when done: on"));
    pulsar (panel.botonAjustar);
    EXPECT_FALSE (static_cast<bool> (preferencia ("ajustar")));

    // Clicking the selected button again writes the same value again.
    archivoPreferencias().deleteFile();
    // With the file gone, the value can only come back if this click writes it. The button is
    // already on, so saving only when its state changes would fail here.
    pulsar (panel.botonEstudio);
    EXPECT_EQ (preferencia ("modo").toString(), "estudio");
    pulsar (panel.botonRapida);
    EXPECT_EQ (preferencia ("limpiador").toString(), "rapido");
}

TEST (Opciones, SinCapacidadesLosBotonesSeDesactivan)
{
    struct Caso { const char* nombre; bool motor; bool ajustarGuardado; };
    const Caso casos[] = { { "sin motor", false, true }, { "motor sin pistas", true, true }, { "sin motor, no", false, false } };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Prueba p;
        if (c.motor)
            p.instalarMotor ("# plain engine\n");
        // The stored v2 cannot be used in any of the three cases. The panel shows the fast cleaner
        // instead but leaves the preference alone, so the choice returns once the engine supports
        // it.
        guardarPreferencia ("limpiador", "v2");
        guardarPreferencia ("ajustar", c.ajustarGuardado);
        PanelPrincipal panel;

        EXPECT_TRUE (panel.botonRapida.isEnabled());
        EXPECT_FALSE (panel.botonV1.isEnabled());
        EXPECT_FALSE (panel.botonV2.isEnabled());
        EXPECT_TRUE (panel.botonRapida.getToggleState()) << "an unavailable choice shows the fast cleaner";
        EXPECT_EQ (leerPreferencias()["limpiador"].toString(), "v2") << "and is not rewritten";
        EXPECT_FALSE (panel.botonAjustar.isEnabled());
        // Unlike the cleaner, the disabled adjust button keeps showing the saved value, whether on
        // or off.
        EXPECT_EQ (panel.botonAjustar.getToggleState(), c.ajustarGuardado);
    }
}

TEST (Opciones, CopiarRutaYVolverTras1500ms)
{
    // The clipboard belongs to the X server: a private one keeps other tests' copies out of it.
    const bool servidorPropio = juce::XWindowSystem::getInstanceWithoutCreating() == nullptr;
    // Xlib's default handler ends the whole process on a protocol error, which would take the
    // other tests down with it.
    XSetErrorHandler (ignorarErrorX);
    ServidorX x;
    Prueba p;
    // JUCE connects to the display when its X instance is first created, so DISPLAY has to change
    // before the panel is built. If an instance already exists it is tied to another server, and
    // the clipboard content is not checked.
    if (servidorPropio && x.pantalla != nullptr)
        p.variables.poner ("DISPLAY", x.nombre.toStdString());

    auto panelPropio = std::make_unique<PanelPrincipal>();
    auto& panel = *panelPropio;
    EXPECT_EQ (panel.rutaLanzador.getText(), lanzadorResolve().getFullPathName());
    EXPECT_TRUE (static_cast<bool> (panel.botonCopiar.getProperties()["principal"]));
    EXPECT_EQ (panel.instrucciones.getText().upToFirstOccurrenceOf ("\n", false, false),
               texto ("1. En Resolve: DaVinci Resolve › Preferences › System › Audio Plugins.",
                      "1. In Resolve: DaVinci Resolve › Preferences › System › Audio Plugins."));
    EXPECT_EQ (juce::StringArray::fromLines (panel.instrucciones.getText()).size(), 8);

    const auto copiar = texto ("Copiar ruta", "Copy path");
    const auto copiada = texto ("Copiada", "Copied");
    EXPECT_EQ (panel.botonCopiar.getButtonText(), copiar);

    // Taken before the click, so the measured time can only be longer than the button's own delay.
    // The lower limit of 1490 leaves 10 ms for clock rounding.
    const auto inicio = juce::Time::getMillisecondCounter();
    pulsar (panel.botonCopiar);
    EXPECT_EQ (panel.botonCopiar.getButtonText(), copiada);
    if (servidorPropio && x.pantalla != nullptr)
    {
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), lanzadorResolve().getFullPathName());
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (1300);
    // On a slow machine the loop may run well past its 1300 ms; the label may then rightly have
    // changed, so this check is skipped.
    if (juce::Time::getMillisecondCounter() - inicio < 1450)
    {
        EXPECT_EQ (panel.botonCopiar.getButtonText(), copiada) << "too early";
    }
    EXPECT_TRUE (esperarHasta ([&] { return panel.botonCopiar.getButtonText() == copiar; }, 1500));
    EXPECT_GE (juce::Time::getMillisecondCounter() - inicio, 1490u);

    // The panel goes first, because it may still use the X connection that deleteInstance closes.
    // Both must happen before x leaves scope and its server stops.
    panelPropio.reset();
    if (servidorPropio)
        juce::XWindowSystem::deleteInstance();   // let go of the private server before it stops
}

TEST (Opciones, LaRestauracionNoTocaUnPanelDestruido)
{
    Prueba p;
    // The panel lives in memory we keep after destroying it: the delayed restore must leave it alone.
    auto* memoria = static_cast<unsigned char*> (::operator new (sizeof (PanelPrincipal)));
    // Placement new separates the object's life from its memory: the destructor can run while the
    // bytes stay ours to inspect.
    auto* panel = new (memoria) PanelPrincipal();
    pulsar (panel->botonCopiar);
    ASSERT_EQ (panel->botonCopiar.getButtonText(), texto ("Copiada", "Copied"));
    panel->~PanelPrincipal();
    // Filled only after the destructor, which writes to its own members. From here on, a byte that
    // differs from 0xa5 means something wrote into the dead panel.
    std::memset (memoria, 0xa5, sizeof (PanelPrincipal));

    // The restore is due 1500 ms after the click, so 1800 ms gives it time to fire while the
    // memory is still held.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1800);

    size_t tocados = 0;
    for (size_t i = 0; i < sizeof (PanelPrincipal); ++i)
        tocados += memoria[i] != 0xa5 ? 1u : 0u;
    ::operator delete (memoria);
    EXPECT_EQ (tocados, 0u);
}
