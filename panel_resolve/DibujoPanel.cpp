// The drawing of the Resolve panel. A plain rendering of the card, title, clip, strip and bottom line that
// follows the panel's state; the full rendering replaces it.
#include "panel_resolve/PanelResolve.h"
#include "ajustes/Idioma.h"
#include "panel_resolve/Disposicion.h"

void PanelResolve::paint (juce::Graphics& g)
{
    const auto tarjeta = disposicion::tarjeta.toFloat();
    g.setColour (paleta.colorTarjeta);
    g.fillRoundedRectangle (tarjeta, disposicion::radioTarjeta);
    if (seDibuja (paleta.colorBordeTarjeta))
    {
        g.setColour (paleta.colorBordeTarjeta);
        g.drawRoundedRectangle (tarjeta.reduced (0.5f), disposicion::radioTarjeta, 1.0f);
    }

    g.setColour (paleta.colorTextoSecundario);
    g.setFont (13.0f);
    g.drawText ("Velora Voice Studio", 104, 70, 220, 22, juce::Justification::centredLeft);

    const bool fallo = terminado && ! exito && ! fueCancelado;
    g.setColour (fallo ? coloresPanel::rojoError : paleta.colorTexto);
    g.setFont (25.0f);
    const float marca = static_cast<float> (juce::jlimit (0.0, 1.0, hecho.valor)) * 38.0f;
    g.drawText (tituloEstado(), juce::Rectangle<float> (72.0f + marca, 110.0f, 584.0f - marca, 32.0f),
                juce::Justification::centredLeft);

    g.setColour (paleta.colorTextoSecundario);
    g.setFont (13.0f);
    g.drawText (entrada.getFileName(), 72, 144, 494, 20, juce::Justification::centredLeft);

    // The strip: the part done (or played) in the accent colour.
    const auto franja = ajustando ? juce::Rectangle<float> (124.0f, 172.0f, 532.0f, 72.0f)
                                  : juce::Rectangle<float> (72.0f, 176.0f, 584.0f, 104.0f);
    g.setColour (paleta.colorFranja);
    g.fillRoundedRectangle (franja, 10.0f);

    double p = juce::jlimit (0.0, 1.0, progresoVisible.valor);
    if (ajustando)
    {
        p = posicionPendiente;
        if (previa != nullptr)
        {
            const auto muestras = previa->mezclador->muestras;
            p = juce::jlimit (0.0, 1.0, static_cast<double> (previa->mezclador->posicion.load())
                                            / static_cast<double> (muestras < 2 ? 1 : muestras));
        }
    }
    g.setColour (coloresPanel::acento.withAlpha (0.6f));
    g.fillRoundedRectangle (franja.withWidth (static_cast<float> (franja.getWidth() * p)), 10.0f);

    if (! ajustando)
    {
        const float columna = 584.0f / static_cast<float> (juce::jmax (1, pasos.size()));
        for (int i = 0; i < pasos.size(); ++i)
        {
            const bool corriendo = ! terminado && ! esperando && i == pasoActual;
            g.setColour (i < pasoActual || corriendo ? coloresPanel::acento : paleta.colorAnilloPendiente);
            const float x = 72.0f + static_cast<float> (i) * columna;
            g.fillEllipse (x, 303.0f, 16.0f, 16.0f);
            g.setColour (corriendo ? paleta.colorTexto : paleta.colorTextoSecundario);
            g.setFont (12.5f);
            g.drawText (pasos[i], juce::Rectangle<float> (x + 24.0f, 300.0f, columna - 30.0f, 22.0f),
                        juce::Justification::centredLeft);
        }
    }
    else
    {
        g.setColour (paleta.colorTextoSecundario);
        g.setFont (13.0f);
        if (modo == "estudio")
        {
            g.drawText (texto ("Intensidad", "Intensity"), 72, 258, 76, 28, juce::Justification::centredLeft);
            g.drawText (texto ("Fondo", "Background"), 378, 258, 76, 28, juce::Justification::centredLeft);
        }
        else
        {
            g.drawText (texto ("Fondo", "Background"), 72, 258, 76, 28, juce::Justification::centredLeft);
        }
    }

    juce::String linea;
    if (ajustando)
        linea = texto ("Enter aplica · Esc cancela · Espacio reproduce", "Enter applies · Esc cancels · Space plays");
    else if (aplicando)
        linea = texto ("Guardando el resultado…", "Saving the result…");
    else if (terminado)
        linea = resumen;
    else if (esperando)
        linea = texto ("Empieza cuando termine el otro clip", "Starts when the other clip finishes");
    else
        linea = juce::String (static_cast<int> (std::floor (progresoVisible.valor * 100.0))) + " %";

    g.setColour (paleta.colorTextoSecundario);
    g.setFont (13.0f);
    g.drawFittedText (linea, 72, 346, ajustando ? 318 : 444, 38, juce::Justification::centredLeft, 2);
}
