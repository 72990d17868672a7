// A full paint of the Resolve panel at scale 2 (a double-density display), while the result picture is
// revealed (the blend moves every paint, so the three spectrogram images are rebuilt) and once settled
// (images cached). The "cuadro_60Hz" counter is the paint's share of one 16.7 ms frame; goals: settled
// under 15 %, rebuilding under 40 %.
#include "panel_resolve/Dibujo.h"
#include "panel_resolve/PanelResolve.h"
#include "tests/AccesoPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    struct Escena
    {
        Escena()
        {
            // A picture with some structure: a band that wanders and a noise floor.
            juce::Random azar (9);
            antes.resize (1116 * 160);
            despues.resize (antes.size());
            for (size_t f = 0; f < 1116; ++f)
                for (size_t b = 0; b < 160; ++b)
                {
                    const double centro = 60.0 + 30.0 * std::sin ((double) f / 90.0);
                    const float v = (float) std::exp (-std::pow (((double) b - centro) / 6.0, 2.0));
                    antes[f * 160 + b] = std::min (1.0f, v + 0.3f * azar.nextFloat());
                    despues[f * 160 + b] = std::min (1.0f, v + 0.05f * azar.nextFloat());
                }
            vista.paleta = &paleta;
            vista.fondoTarjeta = &fondo;
            vista.imagenes = &imagenes;
            vista.espectroAntes = &antes;
            vista.espectroDespues = &despues;
            vista.modo = "estudio";
            vista.titulo = juce::String::fromUTF8 ("Voz lista");
            vista.nombreClip = "entrevista.wav";
            vista.duracionClip = 900.0;
            vista.pasos = { "Quitar el ruido", "Regenerar la voz", "Revisar y unir" };
            vista.pasoActual = 3;
            vista.terminado = vista.exito = true;
            vista.hecho = 1.0;
            vista.progreso = 1.0;
            vista.cabezal = 1.0;
            vista.resumen = "Resolve pone la versión mejorada encima del clip.";
        }

        void pintar (float escala = 2.0f)
        {
            juce::Graphics g (lienzo);
            g.addTransform (juce::AffineTransform::scale (escala));
            dibujarPanel (g, vista);
        }

        juce::ScopedJuceInitialiser_GUI juce;
        Paleta paleta = construirPaleta (false, false);
        juce::Image fondo;
        ImagenesEspectro imagenes;
        std::vector<float> antes, despues;
        VistaPanel vista;
        juce::Image lienzo { juce::Image::ARGB, 1456, 904, true };
    };

    // The share of a 60 Hz frame (16.7 ms) that one iteration took, in percent.
    struct Cronometro
    {
        explicit Cronometro (benchmark::State& s) : state (s) {}
        ~Cronometro()
        {
            const double ms = juce::Time::getMillisecondCounterHiRes() - inicio;
            if (state.iterations() > 0)
                state.counters["cuadro_60Hz_%"] = ms / (double) state.iterations() / (1000.0 / 60.0) * 100.0;
        }
        benchmark::State& state;
        const double inicio = juce::Time::getMillisecondCounterHiRes();
    };

    void BM_PintarPanelAsentado (benchmark::State& state)
    {
        Escena e;
        e.vista.revelado = 1.0;
        e.pintar();     // shadow and images built once
        const Cronometro cronometro (state);
        for (auto _ : state)
            e.pintar();
    }

    // The same on a display of scale 1, with the shadow resampled from its double-resolution image on
    // every paint, and with it kept at the device resolution and blitted.
    void asentadoEscala1 (benchmark::State& state, bool conCapa)
    {
        Escena e;
        CapaFija capa;
        e.vista.capa = conCapa ? &capa : nullptr;
        e.vista.alineado = true;
        e.vista.revelado = 1.0;
        e.pintar (1.0f);
        const Cronometro cronometro (state);
        for (auto _ : state)
            e.pintar (1.0f);
    }

    void BM_PintarPanelAsentadoEscala1 (benchmark::State& state)          { asentadoEscala1 (state, false); }
    void BM_PintarPanelAsentadoEscala1ConCapa (benchmark::State& state)   { asentadoEscala1 (state, true); }

    // While the engine works: the playhead and its glow move every frame, the pictures stay.
    void BM_PintarPanelTrabajando (benchmark::State& state)
    {
        Escena e;
        e.vista.terminado = e.vista.exito = false;
        e.vista.hecho = 0.0;
        e.vista.pasoActual = 1;
        e.vista.titulo = "Mejorando la voz";
        e.vista.tiempoRestante = "Faltan unos 45 s";
        e.pintar();
        double p = 0.0;
        const Cronometro cronometro (state);
        for (auto _ : state)
        {
            p = p >= 1.0 ? 0.0 : p + 0.001;
            e.vista.progreso = e.vista.cabezal = p;
            e.vista.segundos += 1.0 / 60.0;
            e.pintar();
        }
    }

    void BM_PintarPanelRevelando (benchmark::State& state)
    {
        Escena e;
        e.pintar();
        double m = 0.0;
        const Cronometro cronometro (state);
        for (auto _ : state)
        {
            m = m >= 1.0 ? 0.0 : m + 0.01;      // each paint moves the blend past the rebuild threshold
            e.vista.revelado = m;
            e.pintar();
        }
    }

    void BM_ReconstruirImagenes (benchmark::State& state)
    {
        Escena e;
        double m = 0.0;
        const Cronometro cronometro (state);
        for (auto _ : state)
        {
            m = m >= 1.0 ? 0.0 : m + 0.01;
            e.imagenes.actualizar (e.antes, e.despues, m, e.paleta.colorTinte, e.paleta.opacidadColor);
        }
    }
}

namespace
{
    // The real panel while an engine works, frame after frame at 60 Hz on a double-density display: its
    // frame callback advances the progress slowly (0.15 % a second, an eleven-minute clip), the running
    // step breathes, and what it asks to repaint is painted the way the window does it (the regions
    // cleared, then the panel painted clipped to them). Beside it, the same frames each painting the whole
    // panel. "cuadro_60Hz_%" is the share of a 16.7 ms frame; "area_%" the share of the panel repainted.
    // Goal for the regions: under 5 %.
    struct PanelTrabajando
    {
        PanelTrabajando()
        {
            AccesoPanel::espectroAntes (panel) = escena.antes;
            AccesoPanel::duracionClip (panel) = 900.0;
            AccesoPanel::pasoActual (panel) = 1;
            AccesoPanel::aparicion (panel).valor = AccesoPanel::aparicion (panel).objetivo = 1.0;
            panel.actualizarAparicion();
            AccesoPanel::progreso (panel).valor = AccesoPanel::progreso (panel).objetivo = 0.3;
            AccesoPanel::segundosRestantes (panel) = 640.0;
            panel.ponerAlRepintar ([this] (juce::Rectangle<int> zona) { zonas.add (zona); });
            AccesoPanel::ultimoFotograma (panel) = t;
            cuadro();
            pintar (true);
        }

        void cuadro()
        {
            zonas.clear();
            t += 1.0 / 60.0;
            AccesoPanel::progreso (panel).objetivo += 0.0015 / 60.0;
            panel.fotograma (t);
        }

        void pintar (bool entero)
        {
            juce::RectangleList<int> region;
            if (entero)
                region.add (panel.getLocalBounds());
            else
                region = zonas;
            if (region.isEmpty())
                return;
            for (const auto& z : region)
            {
                lienzo.clear (z * 2);
                area += z.getWidth() * z.getHeight();
            }
            juce::Graphics g (lienzo);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            g.reduceClipRegion (region);
            panel.paintEntireComponent (g, true);
        }

        Escena escena;
        PanelResolve panel { juce::File ("/nonexistent/entrevista.wav"), false, {} };
        juce::RectangleList<int> zonas;
        double t = 100.0;
        double area = 0.0;
        juce::Image lienzo { juce::Image::ARGB, 1456, 904, true };
    };

    void trabajando (benchmark::State& state, bool entero)
    {
        PanelTrabajando p;
        p.area = 0.0;
        {
            const Cronometro cronometro (state);
            for (auto _ : state)
            {
                p.cuadro();
                p.pintar (entero);
            }
        }
        if (state.iterations() > 0)
            state.counters["area_%"] = p.area / (double) state.iterations() / (728.0 * 452.0) * 100.0;
    }

    // The frame callback alone: springs, estimate, glow and the comparison that finds the regions.
    void BM_PanelCuadroSinPintar (benchmark::State& state)
    {
        PanelTrabajando p;
        const Cronometro cronometro (state);
        for (auto _ : state)
            p.cuadro();
    }

    void BM_PanelTrabajandoPorZonas (benchmark::State& state)   { trabajando (state, false); }
    void BM_PanelTrabajandoEntero (benchmark::State& state)     { trabajando (state, true); }
}

BENCHMARK (BM_PanelCuadroSinPintar)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PanelTrabajandoPorZonas)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelTrabajandoEntero)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PintarPanelAsentado)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PintarPanelAsentadoEscala1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PintarPanelAsentadoEscala1ConCapa)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PintarPanelTrabajando)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PintarPanelRevelando)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReconstruirImagenes)->Unit (benchmark::kMillisecond);
