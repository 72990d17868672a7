#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "aspecto/Aspecto.h"
#include "aspecto/Tema.h"
#include "motor/Protocolo.h"
#include "panel_principal/ListaCola.h"
#include "panel_principal/PanelPrincipal.h"
#include "tests/MotorPrueba.h"
#include "tests/Pintura.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The main panel's queue as the user sees it: one row per clip with its state, the run's count, finished
// rows kept until cleared, refused files named with their reason, and one reveal per queue.
namespace
{
    const char* guionBueno = "di PROGRESO 0.5\nduerme 0.1\naudio\ndi LISTO";

    struct ColaVisible
    {
        ColaVisible()
        {
            m.guion (guionBueno);
            guardarPreferencia ("ajustar", false);
        }

        juce::File clip (const juce::String& nombre) const    { return m.usuario.crearWav ("Mis clips/" + nombre); }

        // A stand-in file manager on PATH that writes one line per call: what the app reveals for real.
        juce::File abridorEnPath()
        {
            const auto llamadas = m.usuario.archivo ("revelados.txt");
            const auto abridor = m.usuario.crear ("bin/xdg-open",
                                                  "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + llamadas.getFullPathName() + "\"\n");
            ::chmod (abridor.getFullPathName().toRawUTF8(), 0755);
            const char* camino = std::getenv ("PATH");
            m.usuario.variables.poner ("PATH", abridor.getParentDirectory().getFullPathName().toStdString() + ":"
                                                   + (camino != nullptr ? camino : "/usr/bin:/bin"));
            return llamadas;
        }

        static juce::StringArray lineas (const juce::File& f)
        {
            juce::StringArray l;
            l.addLines (f.loadFileAsString());
            l.removeEmptyStrings();
            return l;
        }

        MotorPrueba m;
        Aspecto aspecto;
        AspectoPorDefecto porDefecto { aspecto };
    };

    using E = ClipEnCola::Estado;

    juce::File carpetaCapturas()
    {
        auto c = juce::File::getCurrentWorkingDirectory().getChildFile ("capturas");
        c.createDirectory();
        return c;
    }
}

TEST (ColaVisible, CadaClipConSuEstadoYLaCuentaDeLaTanda)
{
    ColaVisible c;
    PanelPrincipal panel;
    panel.revelar = [] (const juce::File&) {};
    // The list's place is there from the start: the window never grows or shrinks.
    EXPECT_EQ (panel.getHeight(), PanelPrincipal::altoBase + PanelPrincipal::altoLista);
    EXPECT_TRUE (panel.lista.isVisible());

    // a fails, b succeeds, then c works (held at 37 %) while d and e wait.
    c.m.guion ("di ERROR RuntimeError: sin memoria\nsal 1");
    panel.filesDropped ({ c.clip ("a.wav").getFullPathName() }, 0, 0);
    ASSERT_TRUE (esperarHasta ([&] { return panel.trabajo == nullptr; }, 10000));
    c.m.guion (guionBueno);
    panel.filesDropped ({ c.clip ("b.wav").getFullPathName() }, 0, 0);
    ASSERT_TRUE (esperarHasta ([&] { return panel.trabajo == nullptr; }, 10000));

    c.m.guion ("di PROGRESO 0.2\nduerme 1.2\ndi PROGRESO 0.37\nmarca MARCA\ncuelga");
    panel.filesDropped ({ c.clip ("c.wav").getFullPathName(), c.clip ("d.wav").getFullPathName(),
                          c.clip ("e.wav").getFullPathName() }, 0, 0);
    ASSERT_TRUE (c.m.esperarMarca());
    ASSERT_TRUE (esperarHasta ([&] { return panel.cola.size() == 5 && panel.cola[2].progreso > 0.3; }, 5000));

    struct Fila { const char* nombre; E estado; };
    const Fila filas[] = { { "a.wav", E::fallo }, { "b.wav", E::listo }, { "c.wav", E::trabajando },
                           { "d.wav", E::esperando }, { "e.wav", E::esperando } };
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (filas[i].nombre);
        EXPECT_EQ (panel.cola[i].clip.getFileName(), filas[i].nombre);
        EXPECT_EQ (panel.cola[i].estado, filas[i].estado);
    }
    EXPECT_TRUE (textoEstado (panel.cola[0]).isNotEmpty()) << "the failure's own message";
    EXPECT_EQ (textoEstado (panel.cola[0]), panel.cola[0].mensaje);
    EXPECT_EQ (textoEstado (panel.cola[1]), texto ("Listo: ", "Done: ") + "b (Velora Voice).wav");
    EXPECT_TRUE (textoEstado (panel.cola[2]).startsWith ("37 %")) << textoEstado (panel.cola[2]);
    EXPECT_GT (panel.cola[2].segundosRestantes, 0.0) << "time left from the rate so far";
    EXPECT_TRUE (textoEstado (panel.cola[2]).endsWith (textoTiempoRestante (panel.cola[2].segundosRestantes)));
    EXPECT_EQ (textoEstado (panel.cola[3]), texto ("En espera", "Waiting"));

    // The run that started with c counts c, d and e.
    EXPECT_EQ (textoCabecera (panel.cola, panel.tanda, true), texto ("1 de 3", "1 of 3"));
    EXPECT_TRUE (panel.lista.isVisible());
    EXPECT_EQ (panel.getHeight(), PanelPrincipal::altoBase + PanelPrincipal::altoLista);
    EXPECT_EQ (panel.zonaSoltar, juce::Rectangle<int> (20, 256, 520, 204)) << "the drop zone keeps its place";
    EXPECT_EQ (panel.lista.getBounds(), juce::Rectangle<int> (20, 472, 520, 138));
    EXPECT_EQ (panel.botonResolve.getY(), 622);

    const auto imagen = panel.createComponentSnapshot (panel.getLocalBounds(), true, 2.0f);
    juce::FileOutputStream salida (carpetaCapturas().getChildFile ("cola-estados.png"));
    salida.setPosition (0);
    salida.truncate();
    juce::PNGImageFormat().writeImageToStream (imagen, salida);
    salida.flush();
    // The failed row's text is drawn in the error colour, whole (on two lines when one is too short for it);
    // the working row fills with a faint accent as far as it has got, not a line like a link's underline.
    const auto fila0 = panel.lista.getBoundsInParent().getY() + ListaCola::altoCabecera;
    EXPECT_GT (rojos (imagen, { 2 * 200, 2 * fila0, 2 * 340, 2 * panel.lista.altoDeFila (0) }), 20);
    const auto filaC = fila0 + panel.lista.arribaDeFila (2);
    const auto dentro = imagen.getPixelAt (2 * 30, 2 * (filaC + 4));
    const auto fuera = imagen.getPixelAt (2 * 400, 2 * (filaC + 4));
    EXPECT_GT ((int) dentro.getBlue() - (int) dentro.getRed(), (int) fuera.getBlue() - (int) fuera.getRed() + 15)
        << hex (dentro) << " " << hex (fuera);
    EXPECT_FALSE (colorCercano (imagen.getPixelAt (2 * 30, 2 * (filaC + panel.lista.altoDeFila (2)) - 1), tema::acento, 10))
        << "no accent underline";

    // Finished rows stay until cleared; clearing keeps the working and waiting ones.
    panel.lista.botonVaciar.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (panel.cola.size(), 3u);
    EXPECT_EQ (panel.cola[0].clip.getFileName(), "c.wav");
    EXPECT_EQ (panel.cola[1].estado, E::esperando);

    // Stopping the work and clearing everything keeps the panel's size; the list says what comes there.
    panel.trabajo.reset();
    panel.pendientes.clear();
    for (auto& f : panel.cola)
        f.estado = E::fallo;
    panel.vaciarTerminados();
    EXPECT_TRUE (panel.cola.empty());
    EXPECT_TRUE (panel.lista.isVisible());
    EXPECT_EQ (panel.getHeight(), PanelPrincipal::altoBase + PanelPrincipal::altoLista);
}

// A state too long for its row (a failure's message, a note after a result) gets a second line instead of
// being cut; a short one keeps a single line.
TEST (ColaVisible, UnEstadoLargoOcupaDosLineasEnVezDeCortarse)
{
    ListaCola lista;
    lista.setBounds (0, 0, 400, 138);
    std::vector<ClipEnCola> filas (3);
    filas[0].clip = juce::File ("/clips/entrevista con un nombre largo.wav");
    filas[0].estado = E::fallo;
    filas[0].mensaje = texto ("No se pudo mejorar este clip. El clip quedó como estaba.", "Couldn't improve this clip. The clip was left as it was.");
    filas[1].clip = juce::File ("/clips/b.wav");
    filas[1].estado = E::esperando;
    filas[2].clip = juce::File ("/clips/cinco largo.wav");
    filas[2].estado = E::listo;
    filas[2].resultado = juce::File ("/clips/cinco largo (Velora Voice).wav");
    filas[2].nota = texto ("sin ajustar: dura más de 15 minutos", "not adjusted: it is longer than 15 minutes");
    lista.mostrar (filas, "1 de 3", -1);

    EXPECT_EQ (lista.altoDeFila (0), ListaCola::altoFilaDoble) << "the failure's message, whole";
    EXPECT_EQ (lista.altoDeFila (1), ListaCola::altoFila);
    EXPECT_EQ (lista.altoDeFila (2), ListaCola::altoFilaDoble) << "the note after the result, whole";
    EXPECT_EQ (lista.arribaDeFila (2), ListaCola::altoFilaDoble + ListaCola::altoFila);
}

TEST (ColaVisible, LosArchivosRechazadosSeNombranConSuMotivo)
{
    ColaVisible c;
    // An engine that does not decode: video is refused for that reason.
    const auto script = c.m.usuario.crear ("paquete/velora_estudio.py", "# nada\n");
    c.m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
    c.m.guion ("cuelga");
    PanelPrincipal panel;
    panel.revelar = [] (const juce::File&) {};

    const auto wav = c.clip ("voz.wav");
    const auto notas = c.m.usuario.crear ("Mis clips/notas.txt", "hola");
    const auto video = c.m.usuario.crear ("Mis clips/toma.mkv", "x");
    const auto carpeta = c.m.usuario.archivo ("Mis clips/fotos");
    carpeta.createDirectory();
    const auto tubo = c.m.usuario.archivo ("Mis clips/tubo.wav");
    ASSERT_EQ (::mkfifo (tubo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Caso { juce::File archivo; juce::String motivo; };
    const Caso casos[] = {
        { notas, texto ("tipo de archivo no admitido", "file type not supported") },
        { video, texto ("el motor instalado no lee este tipo", "the installed engine cannot read this type") },
        { carpeta, texto ("es una carpeta", "it is a folder") },
        { c.m.usuario.archivo ("Mis clips/falta.wav"), texto ("no existe", "not found") },
        { tubo, texto ("no es un archivo normal (una FIFO, un dispositivo o un socket)",
                       "not a regular file (a FIFO, a device or a socket)") },
    };
    for (const auto& caso : casos)
        EXPECT_EQ (motivoDeRechazo (caso.archivo.getFullPathName()), caso.motivo) << caso.archivo.getFileName();
    EXPECT_EQ (motivoDeRechazo (wav.getFullPathName()), juce::String());

    panel.filesDropped ({ notas.getFullPathName(), wav.getFullPathName(), video.getFullPathName(),
                          carpeta.getFullPathName(), tubo.getFullPathName() }, 0, 0);
    ASSERT_NE (panel.trabajo, nullptr) << "the admitted clip starts";
    EXPECT_EQ (panel.pendientes.size(), 0);

    const auto estado = panel.lineaEstado.getText();
    for (const auto& caso : { casos[0], casos[1], casos[2] })
    {
        EXPECT_TRUE (estado.contains (caso.archivo.getFileName() + " (" + caso.motivo + ")")) << estado;
    }
    EXPECT_TRUE (estado.startsWith (texto ("No se añadieron 4 archivos", "Not added, 4 files"))) << estado;
    EXPECT_FALSE (estado.contains ("voz.wav"));

    // Each refused file is listed too, and stays there after the status line has moved on.
    int rechazados = 0;
    for (const auto& f : panel.cola)
        rechazados += f.estado == E::rechazado ? 1 : 0;
    EXPECT_EQ (rechazados, 4);

    // A single refusal names the file and the reason.
    EXPECT_EQ (textoRechazados ({ "notas.txt" }, { casos[0].motivo }),
               texto ("No se añadió ", "Not added: ") + "notas.txt: " + casos[0].motivo);
}

TEST (ColaVisible, UnaSolaRevelacionPorColaYMostrarEnLaCarpeta)
{
    ColaVisible c;
    const auto llamadas = c.abridorEnPath();
    PanelPrincipal panel;   // reveals through the real opener, which is the stand-in on PATH
    EXPECT_FALSE (panel.botonMostrar.isVisible());

    juce::StringArray rutas;
    for (auto* n : { "1.wav", "2.wav", "3.wav", "4.wav", "5.wav" })
        rutas.add (c.clip (n).getFullPathName());
    panel.filesDropped (rutas, 0, 0);
    ASSERT_TRUE (esperarHasta ([&] { return panel.trabajo == nullptr && panel.pendientes.isEmpty(); }, 30000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);   // let the opener run and write

    const auto carpeta = c.m.usuario.archivo ("Mis clips").getFullPathName();
    EXPECT_EQ (ColaVisible::lineas (llamadas), juce::StringArray ({ carpeta })) << "one file-manager window for five results";
    EXPECT_EQ (panel.ultimoResultado.getFileName(), "5 (Velora Voice).wav");

    // "Show in folder" reveals the last result again, on request.
    ASSERT_TRUE (panel.botonMostrar.isVisible());
    EXPECT_EQ (panel.botonMostrar.getButtonText(), texto ("Mostrar en la carpeta", "Show in folder"));
    EXPECT_FALSE (panel.botonMostrar.getBounds().intersects (panel.botonAnadir.getBounds()));
    EXPECT_TRUE (panel.zonaSoltar.contains (panel.botonMostrar.getBounds()));
    panel.botonMostrar.triggerClick();
    ASSERT_TRUE (esperarHasta ([&] { return ColaVisible::lineas (llamadas).size() == 2; }, 5000));

    // A queue whose clips all fail reveals nothing.
    c.m.guion ("di ERROR RuntimeError: no\nsal 1");
    panel.filesDropped ({ c.clip ("6.wav").getFullPathName(), c.clip ("7.wav").getFullPathName() }, 0, 0);
    ASSERT_TRUE (esperarHasta ([&] { return panel.trabajo == nullptr && panel.pendientes.isEmpty(); }, 20000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_EQ (ColaVisible::lineas (llamadas).size(), 2);
}

TEST (ColaVisible, TiempoRestanteYCabeceraSinTrabajo)
{
    struct Caso { double p, segundos, esperado; };
    const Caso casos[] = { { 0.01, 10, 0 }, { 0.5, 0.5, 0 }, { 0.25, 10, 30 }, { 0.5, 20, 20 }, { 1.0, 5, 0 } };
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ (estimarRestante (c.p, c.segundos), c.esperado) << c.p << " " << c.segundos;

    std::vector<ClipEnCola> filas (4);
    filas[0].estado = E::listo;
    filas[1].estado = E::listo;
    filas[2].estado = E::fallo;
    filas[3].estado = E::entregado;
    EXPECT_EQ (textoCabecera (filas, 1, false),
               texto ("2 listos · 1 con error · 1 en ajuste", "2 done · 1 failed · 1 adjusting"));
}

// The add button sits in the drop zone, is the primary action, takes keyboard focus, and a click on the zone
// or Ctrl+O opens the chooser as it does (a stand-in desktop dialog on PATH answers).
TEST (ColaVisible, ElSelectorDeArchivosPorBotonClicYTeclado)
{
    ColaVisible c;
    const auto registro = c.m.usuario.archivo ("selector.txt");
    const auto elegido = c.clip ("elegido.wav");
    const auto dialogo = c.m.usuario.crear ("bin/zenity",
                                            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + registro.getFullPathName()
                                                + "\"\necho ---- >> \"" + registro.getFullPathName() + "\"\nprintf '%s' \""
                                                + elegido.getFullPathName() + "\"\n");
    ::chmod (dialogo.getFullPathName().toRawUTF8(), 0755);
    c.m.usuario.variables.quitar ("KDE_FULL_SESSION");
    const char* camino = std::getenv ("PATH");
    c.m.usuario.variables.poner ("PATH", dialogo.getParentDirectory().getFullPathName().toStdString() + ":"
                                             + (camino != nullptr ? camino : "/usr/bin:/bin"));
    PanelPrincipal panel;
    panel.revelar = [] (const juce::File&) {};

    EXPECT_EQ (panel.botonAnadir.getButtonText(), texto ("Añadir archivos…", "Add files…"));
    EXPECT_TRUE (panel.zonaSoltar.contains (panel.botonAnadir.getBounds()));
    EXPECT_TRUE (panel.botonAnadir.getWantsKeyboardFocus());
    EXPECT_TRUE (static_cast<bool> (panel.botonAnadir.getProperties()["principal"]));
    EXPECT_FALSE (panel.botonAnadir.getBounds().intersects (panel.lineaEstado.getBounds()));
    EXPECT_FALSE (panel.botonAnadir.getBounds().intersects (panel.barra.getBounds()));

    const auto llamadas = [&]
    {
        int n = 0;
        for (const auto& l : ColaVisible::lineas (registro))
            n += l == "----" ? 1 : 0;
        return n;
    };
    const auto esperarCola = [&] (size_t n) { return esperarHasta ([&] { return panel.cola.size() == n && panel.selector == nullptr; }, 10000); };

    panel.botonAnadir.triggerClick();
    ASSERT_TRUE (esperarCola (1)) << registro.loadFileAsString();
    EXPECT_EQ (panel.cola[0].clip, elegido);

    const auto argumentos = juce::StringArray::fromLines (registro.loadFileAsString());
    EXPECT_TRUE (argumentos.contains ("--file-selection"));
    EXPECT_TRUE (argumentos.contains ("--multiple"));
    EXPECT_TRUE (argumentos.contains ("--separator=//")) << "a separator that no path can hold";
    EXPECT_TRUE (argumentos.contains (texto ("--title=Añadir archivos", "--title=Add files")));
    juce::String lineaFiltro;
    for (const auto& a : argumentos)
        if (a.startsWith ("--file-filter=") && lineaFiltro.isEmpty())
            lineaFiltro = a;   // the first filter is the clips' one
    for (auto* patron : { "*.wav", "*.WAV", "*.flac", "*.aiff" })
        EXPECT_TRUE (lineaFiltro.contains (patron)) << lineaFiltro;
    EXPECT_FALSE (lineaFiltro.contains ("*.mkv")) << "the test engine decodes nothing";

    // A click inside the drop zone, away from its buttons, and Ctrl+O do the same.
    const auto dentro = panel.zonaSoltar.getTopLeft() + juce::Point<int> (12, 12);
    juce::MouseEvent clic (juce::Desktop::getInstance().getMainMouseSource(), dentro.toFloat(), juce::ModifierKeys(),
                           0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, juce::Time::getCurrentTime(), dentro.toFloat(),
                           juce::Time::getCurrentTime(), 1, false);
    panel.mouseUp (clic);
    ASSERT_TRUE (esperarCola (2));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (esperarCola (3));
    EXPECT_EQ (llamadas(), 3);

    // Outside the zone, and in the Resolve set-up view, a click opens nothing.
    juce::MouseEvent fuera (juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float> (5.0f, 5.0f),
                            juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, juce::Time::getCurrentTime(),
                            juce::Point<float> (5.0f, 5.0f), juce::Time::getCurrentTime(), 1, false);
    panel.mouseUp (fuera);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (panel.selector, nullptr);
    EXPECT_EQ (llamadas(), 3);
}
