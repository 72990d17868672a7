/*
 * Checks which clips the main window accepts and what it says about cleaners it cannot offer. Each
 * case writes a small engine script, and sometimes model files, into the folders of a Usuario and
 * points VELORA_ESTUDIO_SCRIPT at it before asking, so the answers follow that script. The
 * admission tests call the free functions directly. The cleaner test builds a whole PanelPrincipal
 * and compares its buttons, tooltips and description with one table row.
 */
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "aspecto/Aspecto.h"
#include "panel_principal/PanelPrincipal.h"
#include "tests/Pintura.h"
#include "tests/ReferenciaMotor.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

// What the main window admits follows what the installed engine decodes, read from its script; and the
// cleaners it cannot offer say what they lack.
namespace
{
    // The content is just "x", so a clip that is admitted here passes by its name and not because
    // its audio could be read.
    juce::File clipVacio (const Usuario& u, const juce::String& nombre)   { return u.crear ("clips/" + nombre, "x"); }
}

TEST (Admision, LosContenedoresSonLosQueElMotorDecodifica)
{
    // One Usuario serves all the cases, and each pass rewrites the same script path. An answer
    // remembered by path alone would fail in the second case, where c.mkv must be refused after
    // the first case admitted it.
    Usuario u;
    struct Caso { const char* nombre; juce::String script; const char* admitidos; const char* rechazados; };
    // Two things vary: whether the script defines decodificar, and whether it has a CONTENEDORES
    // list. Without a list a decoding script gives mp4, m4a and mov but not mkv. A list replaces
    // that set, so g.mp4 is refused, and ".OGG" still admits f.ogg because case is ignored. A list
    // without the function counts for nothing. a.aiff passes though the third script does not list
    // it.
    const Caso casos[] = {
        { "motor de referencia", carpetaPaqueteReferencia().getChildFile ("velora_estudio.py").loadFileAsString(),
          "a.wav b.FLAC c.mkv d.webm e.opus f.ogg g.MP4 h.m4a i.mov", "j.txt k.pdf" },
        { "decodifica sin lista", "def decodificar(e, c):\n    pass\n", "a.wav g.mp4 h.m4a i.mov", "c.mkv d.webm e.opus" },
        { "lista propia", "def decodificar(e, c):\n    pass\nCONTENEDORES = ('.webm',\n  \".OGG\")\n", "d.webm f.ogg a.aiff",
          "c.mkv g.mp4" },
        { "no decodifica, aunque liste", "CONTENEDORES = ('.mkv',)\n", "a.wav", "c.mkv g.mp4" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto script = u.crear ("paquete/velora_estudio.py", c.script);
        u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
        // Names are split at spaces, so a clip name in the table cannot contain one.
        for (const auto& n : juce::StringArray::fromTokens (c.admitidos, " ", ""))
            EXPECT_TRUE (archivoAdmitido (clipVacio (u, n))) << n;
        for (const auto& n : juce::StringArray::fromTokens (c.rechazados, " ", ""))
            EXPECT_FALSE (archivoAdmitido (clipVacio (u, n))) << n;
    }

    // The chooser's filter offers the same types, in both cases.
    const auto script = u.crear ("paquete/velora_estudio.py", carpetaPaqueteReferencia().getChildFile ("velora_estudio.py").loadFileAsString());
    // The loop left a script that cannot decode at this same path; the reference text has to
    // replace it before filtroSelector is asked.
    u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
    const auto filtro = juce::StringArray::fromTokens (filtroSelector(), ";", "");
    // StringArray::contains respects case by default, so "*.wav" and "*.WAV" must be two separate
    // entries.
    for (auto* patron : { "*.wav", "*.WAV", "*.mkv", "*.MKV", "*.webm", "*.opus", "*.ogg", "*.mp4" })
        EXPECT_TRUE (filtro.contains (patron)) << patron;
    EXPECT_FALSE (filtro.contains ("*.txt"));
}

// A folder named like a clip is refused, as before.
TEST (Admision, UnaCarpetaConNombreDeClipNoSeAdmite)
{
    Usuario u;
    u.variables.poner ("VELORA_ESTUDIO_SCRIPT", u.crear ("p/velora_estudio.py", "def decodificar():\n").getFullPathName().toStdString());
    const auto carpeta = u.archivo ("clips/toma.mkv");
    carpeta.createDirectory();
    EXPECT_FALSE (archivoAdmitido (carpeta));
    // This script has no CONTENEDORES list, so .mkv would be refused by type as well. The reason
    // text is what shows that the folder check answers first.
    EXPECT_EQ (motivoDeRechazo (carpeta.getFullPathName()), texto ("es una carpeta", "it is a folder"));
}

TEST (Admision, LosLimpiadoresQueFaltanDicenQueNecesitan)
{
    struct Caso
    {
        const char* nombre;
        bool v1, v2, limpiador;      // models present, script accepts a cleaner
        juce::String descripcion;    // the second line of the description under the fast cleaner
        // Empty means the cleaner can be used: the checks below then expect an enabled button
        // without a tooltip.
        juce::String ayudaV1, ayudaV2;
    };
    const auto necesitaV1 = texto ("Necesita el modelo v1 en la carpeta de modelos del motor", "Needs the v1 model in the engine's models folder");
    const auto necesitaV2 = texto ("Necesita el modelo v2 en la carpeta de modelos del motor", "Needs the v2 model in the engine's models folder");
    const auto noOfreceV2 = texto ("El motor instalado no ofrece la limpieza v2", "The installed engine does not offer cleaner v2");
    // When both cleaners lack their model, one sentence covers the two. When the reasons differ
    // they are joined by " · ", v1 first. In the third row the v2 model is present, yet the button
    // stays off because the script does not accept a cleaner.
    const Caso casos[] = {
        { "sin modelos", false, false, true,
          texto ("v1 y v2 necesitan su modelo en la carpeta de modelos del motor.", "v1 and v2 need their model in the engine's models folder."),
          necesitaV1, necesitaV2 },
        { "solo v1", true, false, true, necesitaV2 + ".", {}, necesitaV2 },
        { "v2 sin soporte y v1 sin modelo", false, true, false, necesitaV1 + juce::String::fromUTF8 (" · ") + noOfreceV2 + ".", necesitaV1, noOfreceV2 },
        { "todo", true, true, true, {}, {}, {} },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Usuario u;
        Aspecto aspecto;
        AspectoPorDefecto porDefecto { aspecto };
        // The text "--limpiador" counts as support even inside a script comment.
        const auto script = u.crear ("paquete/velora_estudio.py", c.limpiador ? "# --limpiador\n" : "# nada\n");
        u.variables.poner ("VELORA_ESTUDIO_PYTHON", "/usr/bin/python3");
        u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
        // Models are looked for in "modelos" beside the script, the same folder the tooltip names.
        if (c.v1) u.crear ("paquete/modelos/denoiser.safetensors");
        if (c.v2) u.crear ("paquete/modelos/reuse_la.onnx");
        // Saved before the panel is built, so that it opens on the fast cleaner, whose description
        // is expected below.
        guardarPreferencia ("limpiador", "rapido");

        // Declared last, so it is destroyed first, while the look and the user folders still
        // exist.
        PanelPrincipal panel;
        EXPECT_EQ (panel.botonV1.isEnabled(), c.ayudaV1.isEmpty());
        EXPECT_EQ (panel.botonV2.isEnabled(), c.ayudaV2.isEmpty());
        EXPECT_EQ (necesidadLimpiador ("v1"), c.ayudaV1);
        EXPECT_EQ (necesidadLimpiador ("v2"), c.ayudaV2);
        EXPECT_EQ (necesidadLimpiador ("rapido"), juce::String());

        const auto lineas = juce::StringArray::fromLines (panel.descripcionLimpiador.getText());
        EXPECT_EQ (lineas[0], texto ("Rápida: termina en menos de lo que dura el clip.", "Fast: finishes in less than the clip's length."));
        EXPECT_EQ (lineas.size(), c.descripcion.isEmpty() ? 1 : 2);
        // With a single line, lineas[1] is out of range; StringArray then returns an empty string,
        // which matches the empty description.
        EXPECT_EQ (lineas[1], c.descripcion);

        // The greyed-out button's tooltip says it too, with the folder where the model goes.
        const auto modelos = script.getParentDirectory().getChildFile ("modelos").getFullPathName();
        EXPECT_EQ (panel.botonV1.getTooltip().isEmpty(), c.ayudaV1.isEmpty());
        if (c.ayudaV1.isNotEmpty())
        {
            EXPECT_TRUE (panel.botonV1.getTooltip().startsWith (c.ayudaV1 + ": " + modelos)) << panel.botonV1.getTooltip();
        }
        if (c.ayudaV2.isNotEmpty())
        {
            EXPECT_TRUE (panel.botonV2.getTooltip().startsWith (c.ayudaV2 + ": " + modelos)) << panel.botonV2.getTooltip();
        }

        // Both lines fit the label: nothing is cut off.
        const auto f = panel.descripcionLimpiador.getFont();
        for (const auto& l : lineas)
            EXPECT_LE (f.getStringWidthFloat (l), static_cast<float> (panel.descripcionLimpiador.getWidth() - 10)) << l;

        // A chosen learned cleaner says what the other one lacks on the same second line, and fits too.
        if (panel.botonV1.isEnabled())
        {
            panel.botonV1.setToggleState (true, juce::sendNotificationSync);
            const auto conV1 = juce::StringArray::fromLines (panel.descripcionLimpiador.getText());
            EXPECT_TRUE (conV1[0].startsWith ("v1: ")) << conV1[0];
            EXPECT_EQ (conV1.size(), c.descripcion.isEmpty() ? 1 : 2);
            EXPECT_EQ (conV1[1], c.descripcion);
            for (const auto& l : conV1)
                EXPECT_LE (f.getStringWidthFloat (l), static_cast<float> (panel.descripcionLimpiador.getWidth() - 10)) << l;
        }
    }
}
