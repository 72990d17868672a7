// The Resolve panel in its main states and the main window, compared with stored reference pictures
// (tests/referencias/, tests/Referencias.h says how they are compared and how to make them anew). The pixel
// probes of the other tests check what the layout fixes; these catch what they do not look at.
#include "ajustes/Idioma.h"
#include "espectro/AnalisisEspectro.h"
#include "espectro/LecturaEspectro.h"
#include "panel_principal/PanelPrincipal.h"
#include "panel_resolve/PanelResolve.h"
#include "pistas/DuracionAudio.h"
#include "tests/AccesoPanel.h"
#include "tests/Pintura.h"
#include "tests/Referencias.h"
#include "tests/Senales.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour fondoResolve (0xff2a2a2e);   // the backing the scripted captures put under the panel

    // Two seconds of rising tones over quiet noise (the clip), and the same tones alone (the result).
    void escribirClip (const juce::File& archivo, double ruido)
    {
        std::vector<float> x;
        for (int s = 0; s < 8; ++s)
        {
            const auto t = senales::tono (12000, 220.0 * (s + 1), 0.3);
            const auto n = senales::ruido (12000, ruido, s);
            for (size_t i = 0; i < t.size(); ++i)
                x.push_back (t[i] + n[i]);
        }
        senales::escribir (archivo, { x, x }, 48000.0, 16);
    }

    // Where the panel draws text itself, beside its controls' own (panel coordinates).
    juce::Array<juce::Rectangle<int>> textoDelPanel (PanelResolve& panel)
    {
        juce::Array<juce::Rectangle<int>> zonas {
            { 100, 68, 228, 26 },     // the name beside the mark
            { 536, 66, 122, 30 },     // the mode chip
            zonas::titulo,            // the state's title, beside the success mark
            { 70, 142, 588, 24 },     // the clip's name and length
            zonas::lineaInferior,     // percentage and time left, the summary, the keys
        };
        if (panel.estado().ajustando)   // the slider names and values
            for (const juce::Rectangle<int> r : { juce::Rectangle<int> (70, 256, 80, 32), juce::Rectangle<int> (300, 256, 52, 32),
                                                  juce::Rectangle<int> (376, 256, 80, 32), juce::Rectangle<int> (606, 256, 52, 32) })
                zonas.add (r);
        const int n = panel.numeroPasos();
        const float u = 584.0f / (float) n;
        for (int i = 0; i < n; ++i)   // the step labels, beside their rings
            zonas.add (juce::Rectangle<float> (72.0f + (float) i * u + 22.0f, 298.0f, u - 26.0f, 26.0f).getSmallestIntegerContainer());
        zonas.addArray (zonasDeTexto (panel));
        return zonas;
    }

    // A panel shown without a run, as the scripted captures show it, with nothing left to the clock or the
    // desktop: no reduced motion, the normal palette, the running step's halo at a fixed moment.
    struct PanelFijo
    {
        PanelFijo()
        {
            idioma.poner ("VELORA_VOZ_IDIOMA", "es");
            clip = u.archivo ("clips/entrevista.wav");
            clip.getParentDirectory().createDirectory();
            escribirClip (clip, 0.01);
            resultado = u.archivo ("clips/resultado.wav");
            escribirClip (resultado, 0.0005);

            panel = std::make_unique<PanelResolve> (clip, false, juce::File());
            AccesoPanel::movimientoReducido (*panel) = false;
            AccesoPanel::paleta (*panel) = construirPaleta (false, false);
            AccesoPanel::fondoTarjeta (*panel) = juce::Image();
            AccesoPanel::ultimoFotograma (*panel) = 0.3;
            panel->ponerImagenClip (calcularEspectro (clip, espectro::columnasPanel), duracionArchivo (clip));
            panel->aparecerYa();
        }

        void conResultado()
        {
            panel->ponerImagenResultado (calcularEspectro (resultado, espectro::columnasPanel), false);
        }

        void comparar (const juce::String& nombre)
        {
            const auto c = compararConReferencia (fotoOpaca (*panel, fondoResolve), nombre, textoDelPanel (*panel));
            EXPECT_TRUE (c.igual) << c.informe;
        }

        Usuario u;
        Variables idioma;
        juce::File clip, resultado;
        std::unique_ptr<PanelResolve> panel;
    };
}

// The comparison itself: another font in a text rectangle passes; a shape moved by a few pixels, a missing
// text or a text in another colour does not.
TEST (Referencias, OtraLetraPasaOtroDibujoNo)
{
    const juce::Rectangle<int> caja (20, 20, 200, 30);
    const auto dibujar = [&] (const juce::String& familia, juce::Colour colorTexto, int xForma, bool conTexto)
    {
        juce::Image img (juce::Image::RGB, 240, 120, true);
        juce::Graphics g (img);
        g.fillAll (juce::Colour (0xff1c1c1f));
        g.setColour (juce::Colour (0xff6c5af2));
        g.fillRoundedRectangle (juce::Rectangle<float> ((float) xForma, 70.0f, 80.0f, 30.0f), 8.0f);
        if (conTexto)
        {
            g.setColour (colorTexto);
            g.setFont (juce::Font (familia, 18.0f, juce::Font::plain));
            g.drawText ("Mejorando la voz", caja, juce::Justification::centredLeft);
        }
        return img;
    };
    const auto blanco = juce::Colour (0xffececf1);
    const auto referencia = dibujar ("Inter", blanco, 40, true);

    struct Caso { const char* nombre; juce::Image imagen; bool igual; };
    const Caso casos[] = {
        { "la misma", dibujar ("Inter", blanco, 40, true), true },
        { "otra letra", dibujar ("DejaVu Serif", blanco, 40, true), true },
        { "forma 4 px a la derecha", dibujar ("Inter", blanco, 44, true), false },
        { "sin texto", dibujar ("Inter", blanco, 40, false), false },
        { "texto rojo", dibujar ("Inter", juce::Colour (0xffff6b6d), 40, true), false },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto r = compararImagenes (c.imagen, referencia, { caja });
        EXPECT_EQ (r.igual, c.igual) << r.informe;
    }
}

TEST (Referencias, PanelResolveTrabajando)
{
    PanelFijo p;
    p.panel->mostrarProgresoFijo (1, 0.46, 47.0);
    p.comparar ("panel-trabajando");
}

TEST (Referencias, PanelResolveEnEspera)
{
    PanelFijo p;
    p.panel->recibirEtapa (juce::String::fromUTF8 ("Esperando a que termine el otro clip…"));
    p.comparar ("panel-espera");
}

TEST (Referencias, PanelResolveAjustando)
{
    PanelFijo p;
    p.conResultado();
    p.panel->ponerPosicionPendiente (0.37);
    p.panel->mostrarAjuste (70.0, 25.0);
    p.panel->asentarResortes();
    p.comparar ("panel-ajuste");
}

TEST (Referencias, PanelResolveListo)
{
    PanelFijo p;
    p.panel->terminar (true, {});
    p.conResultado();
    p.panel->asentarResortes();
    p.comparar ("panel-listo");
}

TEST (Referencias, PanelResolveFallo)
{
    PanelFijo p;
    p.panel->terminar (false, texto ("El motor de Estudio se detuvo sin terminar.", "The Estudio engine stopped before finishing."));
    p.panel->asentarResortes();
    p.comparar ("panel-fallo");
}

TEST (Referencias, PanelResolveVidrio)
{
    PanelFijo p;
    p.panel->simularVidrio();
    p.panel->mostrarProgresoFijo (1, 0.46, 47.0);
    p.comparar ("panel-vidrio");
}

TEST (Referencias, VentanaPrincipal)
{
    Usuario u;
    Variables idioma;
    idioma.poner ("VELORA_VOZ_IDIOMA", "es");
    const auto script = u.crear ("paquete/velora_estudio.py", "--limpiador --pistas");
    u.variables.poner ("VELORA_ESTUDIO_PYTHON", "/usr/bin/python3");
    u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
    Aspecto aspecto;
    AspectoPorDefecto porDefecto { aspecto };

    PanelPrincipal panel;
    const auto c = compararConReferencia (fotoOpaca (panel, juce::Colour (0xff1f1f22)), "ventana-principal",
                                          zonasDeTexto (panel));
    EXPECT_TRUE (c.igual) << c.informe;
}
