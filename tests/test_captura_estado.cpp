// The snapshot of the Resolve panel in a set state, run as a user would: the built application with a clip
// and VELORA_ESTUDIO_CAPTURA, in an isolated home. Every picture is probed at the places the layout fixes
// (scale 2: panel point (x, y) is pixel (2x, 2y)).
#include "tests/Entorno.h"
#include "tests/Senales.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    struct Captura
    {
        Captura()
        {
            clip = e.carpeta ("clips").getChildFile ("entrevista.wav");
            // Two seconds of rising tones over quiet noise: a picture with visible structure.
            std::vector<float> x;
            for (int s = 0; s < 8; ++s)
            {
                const auto t = senales::tono (12000, 220.0 * (s + 1), 0.3);
                const auto n = senales::ruido (12000, 0.01, s);
                for (size_t i = 0; i < t.size(); ++i)
                    x.push_back (t[i] + n[i]);
            }
            senales::escribir (clip, { x, x }, 48000.0, 16);
            png = e.carpeta ("capturas").getChildFile ("panel.png");
            e.variables["VELORA_ESTUDIO_CAPTURA"] = png.getFullPathName().toStdString();
            e.variables["VELORA_VOZ_IDIOMA"] = "es";
        }

        juce::Image ejecutar (const juce::File& archivo)
        {
            resultado = e.ejecutarApp ({ archivo.getFullPathName() }, 30000);
            return juce::ImageFileFormat::loadFrom (png);
        }

        juce::Image ejecutar() { return ejecutar (clip); }

        Entorno e;
        juce::File clip, png;
        Entorno::Resultado resultado;
    };

    juce::Colour en (const juce::Image& img, float x, float y) { return img.getPixelAt (juce::roundToInt (x * 2), juce::roundToInt (y * 2)); }
    int violeta (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); }

    int cuenta (const juce::Image& img, juce::Rectangle<int> caja, const std::function<bool (juce::Colour)>& cumple)
    {
        int n = 0;
        for (int y = caja.getY() * 2; y < caja.getBottom() * 2; ++y)
            for (int x = caja.getX() * 2; x < caja.getRight() * 2; ++x)
                n += cumple (img.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    bool esRojo (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getGreen() + 70; }
    bool esTinta (juce::Colour c) { return c.getBrightness() > 0.45f; }

    void comun (const Captura& c, const juce::Image& img)
    {
        ASSERT_FALSE (c.resultado.agotado) << c.resultado.salida;
        EXPECT_EQ (c.resultado.codigo, 0) << c.resultado.salida;
        ASSERT_TRUE (img.isValid()) << c.resultado.salida;
        EXPECT_EQ (img.getWidth(), 1456);
        EXPECT_EQ (img.getHeight(), 904);
        // The dark backing around the card, and no transparency anywhere.
        EXPECT_EQ (img.getPixelAt (0, 0).getARGB(), 0xff2a2a2eu);
        EXPECT_EQ (img.getPixelAt (1455, 0).getARGB(), 0xff2a2a2eu);
        EXPECT_EQ (img.getPixelAt (700, 890).getAlpha(), 255);
    }
}

TEST (CapturaEstado, SinEstadoAl46PorCiento)
{
    Captura c;
    const auto img = c.ejecutar();
    comun (c, img);

    // The playhead at 46 % of the picture width: r = 84 + 0.46 * 560 = 341.6.
    EXPECT_GT (violeta (en (img, 341.6f, 260.0f)), 120);     // the accent: blue exceeds red by 134
    // Colour picture before it, tint after it (the tones sit low in the strip).
    EXPECT_GT (cuenta (img, { 90, 182, 240, 92 }, [] (juce::Colour p) { return violeta (p) > 60; }), 200);
    EXPECT_EQ (cuenta (img, { 400, 182, 240, 92 }, [] (juce::Colour p) { return violeta (p) > 60; }), 0);
    // Step 1 of 3 runs (46 % of three steps): step 0 done (a filled accent disc), step 2 pending.
    EXPECT_GT (violeta (en (img, 80.0f, 306.0f)), 100);
    EXPECT_LT (violeta (en (img, 72.0f + 2 * 194.67f + 8.0f, 311.0f)), 30);
    // The bottom line holds the percentage and the time left; the clip name and its length are written.
    EXPECT_GT (cuenta (img, { 72, 346, 40, 38 }, esTinta), 40);
    EXPECT_GT (cuenta (img, { 125, 346, 200, 38 }, [] (juce::Colour p) { return p.getBrightness() > 0.35f; }), 40);
    EXPECT_GT (cuenta (img, { 600, 144, 56, 20 }, [] (juce::Colour p) { return p.getBrightness() > 0.3f; }), 20);
    EXPECT_EQ (cuenta (img, { 72, 110, 584, 32 }, esRojo), 0);
}

TEST (CapturaEstado, EstadosConNombre)
{
    for (const char* estado : { "espera", "ajustar", "listo", "error", "0", "1", "0.999", "nada" })
    {
        SCOPED_TRACE (estado);
        Captura c;
        c.e.variables["VELORA_ESTUDIO_ESTADO"] = estado;
        const auto img = c.ejecutar();
        comun (c, img);
        const juce::String s (estado);

        const int rojosTitulo = cuenta (img, { 72, 110, 584, 32 }, esRojo);
        EXPECT_EQ (rojosTitulo > 50, s == "error");

        // The success mark only when finished well.
        EXPECT_EQ (violeta (en (img, 85.0f, 118.0f)) > 100, s == "listo");

        // The adjust screen has its smaller strip (from x 124, the play button left of it): at (118, 178)
        // the card shows there, the strip's fill everywhere else.
        const auto junto = en (img, 118.0f, 178.0f);
        EXPECT_EQ (junto.getARGB(), s == "ajustar" ? 0xff1f1f22u : 0xff18181au) << junto.toString();
    }
}

TEST (CapturaEstado, AjustarConOtroResultado)
{
    Captura c;
    auto despues = c.e.carpeta ("clips").getChildFile ("resultado.wav");
    senales::escribir (despues, { senales::tono (96000, 4000.0, 0.3) });
    c.e.variables["VELORA_ESTUDIO_ESTADO"] = "ajustar";
    c.e.variables["VELORA_ESTUDIO_DESPUES"] = despues.getFullPathName().toStdString();
    c.e.variables["VELORA_ESTUDIO_INTENSIDAD"] = "40";
    c.e.variables["VELORA_ESTUDIO_FONDO"] = "25";
    const auto img = c.ejecutar();
    comun (c, img);
    // The result picture is shown (revealed): a single high tone, so the colour sits higher than the
    // clip's low tones. Box (124, 172, 532, 72): picture area y 177..239, 4 kHz lies around 60 % up.
    const int arriba = cuenta (img, { 140, 180, 150, 25 }, [] (juce::Colour p) { return violeta (p) > 60; });
    const int abajo = cuenta (img, { 140, 215, 150, 24 }, [] (juce::Colour p) { return violeta (p) > 60; });
    EXPECT_GT (arriba, abajo);
}

TEST (CapturaEstado, VidrioPropio)
{
    Captura normal;
    const auto a = normal.ejecutar();
    Captura vidrio;
    vidrio.e.variables["VELORA_ESTUDIO_VIDRIO"] = "1";
    const auto b = vidrio.ejecutar();
    comun (normal, a);
    comun (vidrio, b);
    // The drawn glass: a lighter card, lighter at the top than at the bottom; the normal card is flat.
    EXPECT_GT (en (b, 640.0f, 60.0f).getBrightness(), en (a, 640.0f, 60.0f).getBrightness() + 0.05f);
    EXPECT_GT (en (b, 640.0f, 60.0f).getBrightness(), en (b, 640.0f, 395.0f).getBrightness());
    EXPECT_EQ (en (a, 640.0f, 60.0f).getARGB(), en (a, 640.0f, 395.0f).getARGB());
}

TEST (CapturaEstado, ClipIlegibleSoloLaLinea)
{
    Captura c;
    const auto roto = c.e.carpeta ("clips").getChildFile ("roto.wav");
    roto.replaceWithText ("esto no es audio");
    const auto img = c.ejecutar (roto);
    comun (c, img);
    // No picture: the strip's thin line at mid = 228, and no length at the right of the clip name.
    EXPECT_GT (en (img, 300.0f, 228.0f).getBrightness(), en (img, 300.0f, 215.0f).getBrightness() + 0.05f);
    EXPECT_EQ (cuenta (img, { 600, 144, 56, 20 }, [] (juce::Colour p) { return p.getBrightness() > 0.3f; }), 0);
}
