/*
 * Starts the application through Entorno, which gives each run its own home, data and work
 * folders, and judges it by its log and by the files it leaves. ejecutarApp takes the arguments, a
 * time limit and an optional condition that stops the run once it holds; agotado tells that the
 * time ran out first. Files and variables must therefore be ready before the call, and the
 * condition must wait for a log line late enough for what the test then checks.
 */
#include "tests/Entorno.h"

#include <gtest/gtest.h>


namespace
{
    // Asks for the log's text on each call, so it can serve as a stop condition while the
    // application is still writing.
    bool registroTiene (const Entorno& e, const juce::String& texto) { return e.textoRegistro().contains (texto); }
}

TEST (Arranque, PrimerClipAbsolutoYNadaDespues)
{
    Entorno e;
    const auto clips = e.carpeta ("clips");
    const auto textoPlano = clips.getChildFile ("notas.txt");
    textoPlano.replaceWithText ("hola");
    const auto primero = clips.getChildFile ("toma uno.wav");
    const auto segundo = clips.getChildFile ("toma2.wav");
    escribirWav (primero);
    escribirWav (segundo);

    // The order matters: the text file is logged and passed over, the first WAV is taken, and the
    // search ends there. That is why the second WAV must not appear in the log at all, not even as
    // an "argumento: " line.
    const auto r = e.ejecutarApp ({ textoPlano.getFullPathName(), primero.getFullPathName(), segundo.getFullPathName() },
                                  20000, [&e] { return registroTiene (e, "mejorando para Resolve: "); });
    ASSERT_FALSE (r.agotado) << r.salida;

    const auto registro = e.textoRegistro();
    EXPECT_TRUE (registro.contains ("\r\nVelora Voice Studio " JUCE_APPLICATION_VERSION_STRING "\r\n")) << registro;
    EXPECT_TRUE (registro.contains ("argumento: " + textoPlano.getFullPathName() + "\r\n"));
    EXPECT_TRUE (registro.contains ("argumento: " + primero.getFullPathName() + "\r\n"));
    EXPECT_FALSE (registro.contains (segundo.getFullPathName()));
    EXPECT_TRUE (registro.contains ("archivo: " + primero.getFullPathName() + " | paquete: no | modo: estudio\r\n")) << registro;
}

TEST (Arranque, ArgumentosQueSeIgnoran)
{
    Entorno e;
    const auto clips = e.carpeta ("clips");
    const auto video = clips.getChildFile ("toma.mp4");
    video.replaceWithText ("no es audio");
    const auto carpeta = clips.getChildFile ("carpeta.wav");
    carpeta.createDirectory();

    // A relative path to a WAV that exists in the working folder of the app.
    const auto relativo = juce::File::getCurrentWorkingDirectory().getChildFile ("velora-relativo.wav");
    escribirWav (relativo);

    // Each argument is refused for its own reason: a video, a folder named like a clip, two
    // relative spellings of a real clip, an absolute path to nothing, and an empty string. A
    // refusal does not end the search, so the later ones are still logged.
    const auto r = e.ejecutarApp ({ video.getFullPathName(), carpeta.getFullPathName(), "velora-relativo.wav",
                                    "./velora-relativo.wav", clips.getChildFile ("falta.wav").getFullPathName(), "" },
                                  20000, [&e] { return registroTiene (e, "archivo: "); });
    // Deleted before the assertion, which would leave the test on a timeout and the file in the
    // working folder.
    relativo.deleteFile();
    ASSERT_FALSE (r.agotado) << r.salida;

    const auto registro = e.textoRegistro();
    EXPECT_TRUE (registro.contains ("archivo: (ninguno) | paquete: no | modo: estudio")) << registro;
    EXPECT_TRUE (registro.contains ("argumento: velora-relativo.wav\r\n"));
    EXPECT_TRUE (registro.contains ("argumento: " + video.getFullPathName() + "\r\n"));
}

TEST (Arranque, TildeYComillasSeAceptan)
{
    struct Caso { const char* parametro; const char* clip; };
    // The application itself must expand "~" to the home folder and strip the quotes, also when
    // the quotes enclose the "~".
    const Caso casos[] = {
        { "~/voz.wav", "voz.wav" },
        { "\"~/Mi voz.FLAC\"", "Mi voz.FLAC" },
        { "'~/otra.aiff'", "otra.aiff" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.parametro);
        Entorno e;
        escribirWav (e.home().getChildFile (c.clip));
        const auto r = e.ejecutarApp ({ c.parametro }, 20000, [&e] { return registroTiene (e, "archivo: "); });
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_TRUE (registroTiene (e, "archivo: " + e.home().getChildFile (c.clip).getFullPathName() + " | ")) << e.textoRegistro();
    }
}

TEST (Arranque, PaqueteYModoEnLaLineaDeArchivo)
{
    Entorno e;
    const auto paquete = e.datos().getChildFile ("Estudio");
    // Empty files are enough for "paquete: si": the interpreter and the script only have to be in
    // their places.
    paquete.getChildFile ("python/bin").createDirectory();
    paquete.getChildFile ("python/bin/python3").replaceWithText ("");
    paquete.getChildFile ("velora_estudio.py").replaceWithText ("");
    e.datos().getChildFile ("estudio.json").replaceWithText ("{\"modo\": \"natural\"}");

    const auto r = e.ejecutarApp ({}, 20000, [&e] { return registroTiene (e, "archivo: "); });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_TRUE (registroTiene (e, "archivo: (ninguno) | paquete: si | modo: natural\r\n")) << e.textoRegistro();
}

TEST (Arranque, PreferenciasDanadasSeLeenComoPorDefecto)
{
    // A truncated object, valid JSON that is an array instead of an object, and content that is
    // not JSON. In the first two the word "natural" is there, yet the mode must fall back to
    // "estudio".
    for (const auto* contenido : { "{\"modo\": \"natural\",", "[\"natural\"]", "\xff\xfe\x00basura" })
    {
        SCOPED_TRACE (contenido);
        Entorno e;
        e.datos().createDirectory();
        e.datos().getChildFile ("estudio.json").replaceWithText (contenido);
        const auto r = e.ejecutarApp ({}, 20000, [&e] { return registroTiene (e, "archivo: "); });
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_TRUE (registroTiene (e, "archivo: (ninguno) | paquete: no | modo: estudio\r\n")) << e.textoRegistro();
    }
}

TEST (Arranque, LimpiaAjustesViejosAlArrancarPeroNoEnLaPruebaDeMezcla)
{
    for (const bool mezcla : { false, true })
    {
        SCOPED_TRACE (mezcla ? "prueba de mezcla" : "arranque normal");
        Entorno e;
        const auto viejo = e.trabajo().getChildFile ("ajuste-0123456789abcdef0123456789abcdef");
        viejo.getChildFile ("original.wav").getParentDirectory().createDirectory();
        viejo.getChildFile ("original.wav").replaceWithText ("x");
        const auto joven = e.trabajo().getChildFile ("ajuste-joven");
        joven.createDirectory();
        // The folders are aged after their contents are made, since adding a file to a folder
        // renews its modification time. The age limit of the clean-up lies between the two values.
        ASSERT_TRUE (envejecer (viejo, 25));
        ASSERT_TRUE (envejecer (joven, 1));

        if (mezcla)
            e.variables["VELORA_ESTUDIO_PRUEBA_MEZCLA"] = "1";

        // A normal start is stopped once the old folder is gone (the clean-up follows the "archivo: " line),
        // or after the time limit when it never goes.
        const auto r = e.ejecutarApp ({}, 20000, [&e, mezcla, &viejo]
        {
            // For the mix check the condition never holds, so a run that did not time out must
            // have ended by itself.
            return mezcla ? false : registroTiene (e, "archivo: ") && ! viejo.exists();
        });

        if (mezcla)
        {
            EXPECT_FALSE (r.agotado) << "the mix check must end by itself";
            EXPECT_TRUE (viejo.isDirectory());
            EXPECT_FALSE (registroTiene (e, "archivo: "));
            EXPECT_FALSE (e.datos().getChildFile ("Velora Voice Studio para Resolve").exists());
        }
        else
        {
            EXPECT_FALSE (r.agotado) << "the old folder was never removed";
            EXPECT_FALSE (viejo.exists());
            EXPECT_TRUE (joven.isDirectory());
        }
    }
}

TEST (Arranque, CapturaNoTocaElLanzador)
{
    Entorno e;
    e.variables["VELORA_ESTUDIO_CAPTURA"] = e.carpeta ("capturas").getChildFile ("principal.png").getFullPathName().toStdString();
    // No stop condition is passed: the run ends by itself or reaches the time limit.
    const auto r = e.ejecutarApp ({}, 30000);
    EXPECT_FALSE (r.agotado) << "the capture must end by itself";
    EXPECT_FALSE (e.datos().getChildFile ("Velora Voice Studio para Resolve").exists());
    EXPECT_TRUE (registroTiene (e, "archivo: (ninguno)"));
}

TEST (Arranque, RegistroSeRecortaAlArrancar)
{
    Entorno e;
    // 12000 lines with their numbers and line ends come to 300,890 bytes, over the 262,144 (256
    // KiB) that the log may keep.
    juce::String largo;
    for (int i = 0; i < 12000; ++i)
        largo << "linea vieja numero " << i << "\r\n";
    // The nullptr leaves the line ends as they are, so the "\r\n" searched for below is really in
    // the file.
    e.registro().replaceWithText (largo, false, false, nullptr);
    ASSERT_GT (e.registro().getSize(), 262144);

    const auto r = e.ejecutarApp ({}, 20000, [&e] { return registroTiene (e, "archivo: "); });
    ASSERT_FALSE (r.agotado);
    // The extra 1024 bytes leave room for the lines this run adds after trimming. The cut takes
    // the oldest lines: number 0 goes, number 11999 stays.
    EXPECT_LT (e.registro().getSize(), 262144 + 1024);
    EXPECT_FALSE (registroTiene (e, "linea vieja numero 0\r\n"));
    EXPECT_TRUE (registroTiene (e, "linea vieja numero 11999\r\n"));
}
