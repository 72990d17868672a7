// The hostile WAV, AIFF and FLAC files met as a user meets them: the built application, in an isolated home,
// under a 2 GiB address-space limit, shows the clip picture of each (blank when refused) or checks a stem
// folder made of them, and ends by itself with its verdict within seconds.
#include "tests/Entorno.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    // The application run through a shell that limits its address space first. Sanitizer builds reserve
    // terabytes of shadow memory and cannot start under such a limit: they run without it.
    Entorno::Resultado ejecutarLimitada (const Entorno& e, const juce::StringArray& argumentos, int limiteMs)
    {
       #if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        const juce::String limite = ":";
       #elif defined(__has_feature)
        #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        const juce::String limite = ":";
        #else
        const juce::String limite = "ulimit -v 2097152";
        #endif
       #else
        const juce::String limite = "ulimit -v 2097152";
       #endif
        juce::StringArray a { "-c", limite + " && exec \"$0\" \"$@\"", aplicacion().getFullPathName() };
        a.addArray (argumentos);
        return e.ejecutar ("/bin/sh", a, limiteMs);
    }

    juce::Colour en (const juce::Image& img, float x, float y)    { return img.getPixelAt (juce::roundToInt (x * 2), juce::roundToInt (y * 2)); }

    int violetas (const juce::Image& img, juce::Rectangle<int> caja)
    {
        int n = 0;
        for (int y = caja.getY() * 2; y < caja.getBottom() * 2; ++y)
            for (int x = caja.getX() * 2; x < caja.getRight() * 2; ++x)
            {
                const auto c = img.getPixelAt (x, y);
                n += (int) c.getBlue() - (int) c.getRed() > 60 ? 1 : 0;
            }
        return n;
    }
}

TEST (HostilesApp, ImagenDelClipTerminaConSuVeredicto)
{
    // What the strip shows: the refused clip's thin line, the clip's picture, or the dark picture of silence.
    enum Veredicto { rechazado, imagen, silencio };
    struct Caso { const char* ruta; Veredicto veredicto; };
    const Caso casos[] = {
        { "juce-wav-metadatos-lentos/cue_115bytes.wav", rechazado },         // was: 17.6 GB, then killed
        { "juce-wav-metadatos-lentos/smpl_124bytes.wav", rechazado },
        { "juce-calloc-4gb/bext_4GiB.wav", rechazado },                      // was: a 4 GiB allocation
        { "espectro-muchos-canales/pcm8_6000canales.wav", rechazado },       // was: an endless loop
        { "espectro-muchos-canales/pcm16_32767canales.wav", rechazado },     // was: a 256 MiB window
        { "espectro-rf64-enorme/rf64_data_2e50.wav", rechazado },
        { "espectro-rf64-enorme/rf64_data_2e62.wav", rechazado },
        { "espectro-lectura-directa-distinta/dos_data.wav", rechazado },
        { "espectro-lectura-directa-distinta/aiff_ssnd_offset_mayor_2e31.aiff", rechazado },
        { "espectro-lectura-directa-distinta/ssnd_desplazamiento_negativo.aiff", rechazado },
        { "juce-mapped-div0/stem_bytesPerFrame0.wav", rechazado },
        { "juce-mapped-div0/minimo_dos_fmt.wav", rechazado },
        { "juce-ub-varios/wav_mascara_canales.wav", rechazado },
        { "juce-misaligned-float/float32_stereo_data_at_offset_82.wav", imagen },
        { "espectro-flac-largo-falso/flac_181s_en_711_bytes.flac", rechazado },   // was: minutes of failing seeks
        { "flac-segundo-streaminfo/segundo-streaminfo.flac", rechazado },         // was: 16.6 days long
        { "flac-segundo-streaminfo/fuzz-artifact.flac", rechazado },
        { "flac-tail-past-length/crash-c356d8f5.flac", imagen },
        { "flac-longitud-desconocida/silencio-10min-8ch-sin-total.flac", silencio },   // was: 1.16 GB of samples
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.ruta);
        Entorno e;
        const auto origen = hostil (c.ruta);
        const auto clip = e.carpeta ("clips").getChildFile (origen.getFileName());
        ASSERT_TRUE (origen.copyFileTo (clip));
        const auto png = e.carpeta ("capturas").getChildFile ("panel.png");
        e.variables["VELORA_ESTUDIO_CAPTURA"] = png.getFullPathName().toStdString();
        e.variables["VELORA_VOZ_IDIOMA"] = "es";

        const auto inicio = juce::Time::getMillisecondCounterHiRes();
        const auto r = ejecutarLimitada (e, { clip.getFullPathName() }, 30000);
        const auto ms = juce::Time::getMillisecondCounterHiRes() - inicio;
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 0) << r.salida;
        EXPECT_LT (ms, 15000.0);
        const auto img = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (img.isValid()) << r.salida;

        // A refused clip: the strip's thin line at mid = 228 and no picture; an accepted one: its picture
        // left of the playhead. The file itself is untouched.
        if (c.veredicto == imagen)
            EXPECT_GT (violetas (img, { 90, 182, 240, 92 }), 200);
        else if (c.veredicto == silencio)
            EXPECT_LT (violetas (img, { 90, 182, 240, 40 }), 10);
        else
        {
            EXPECT_GT (en (img, 300.0f, 228.0f).getBrightness(), en (img, 300.0f, 215.0f).getBrightness() + 0.05f);
            EXPECT_LT (violetas (img, { 90, 182, 240, 40 }), 10);
        }
        EXPECT_TRUE (clip.hasIdenticalContentTo (origen));
    }
}

TEST (HostilesApp, PruebaDeMezclaDaErrorConPistasHostiles)
{
    // Stems with 0 bytes per frame (was: SIGFPE in the mapped reader), a second 'fmt ' chunk after the
    // samples, and stems with 0 bits per sample among good ones (was: stale samples, reported "ok").
    for (const char* carpeta : { "juce-mapped-div0/carpeta", "juce-mapped-div0/carpeta2", "previa-directa-distinta/carpeta" })
    {
        SCOPED_TRACE (carpeta);
        Entorno e;
        const auto pistas = e.carpeta ("pistas");
        for (const auto& f : hostil (carpeta).findChildFiles (juce::File::findFiles, false))
            ASSERT_TRUE (f.copyFileTo (pistas.getChildFile (f.getFileName())));
        const auto destino = e.carpeta ("salida").getChildFile ("mezcla.wav");
        e.variables["VELORA_ESTUDIO_PRUEBA_MEZCLA"] = pistas.getFullPathName().toStdString();
        e.variables["VELORA_ESTUDIO_PRUEBA_SALIDA"] = destino.getFullPathName().toStdString();

        const auto inicio = juce::Time::getMillisecondCounterHiRes();
        const auto r = ejecutarLimitada (e, {}, 30000);
        const auto ms = juce::Time::getMillisecondCounterHiRes() - inicio;
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 1) << r.salida;
        EXPECT_LT (ms, 15000.0);
        EXPECT_TRUE (r.salida.contains ("PRUEBA_MEZCLA error")) << r.salida;
        EXPECT_FALSE (r.salida.contains ("PRUEBA_MEZCLA ok")) << r.salida;
        EXPECT_FALSE (destino.exists());
    }
}
