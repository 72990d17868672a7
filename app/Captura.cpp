/*
 * Chooses the snapshot variant from the clip and the environment, and renders a finished panel to
 * a PNG file.
 */
#include "app/Captura.h"
#include "app/Pruebas.h"

void escribirInstantanea (juce::Component& panel, const juce::File& png, bool fondoOscuro)
{
    auto imagen = panel.createComponentSnapshot (panel.getLocalBounds(), true, 2.0f);

    if (fondoOscuro)
    {
        // RGB has no alpha, so the fill shows wherever the panel is transparent.
        juce::Image opaca (juce::Image::RGB, imagen.getWidth(), imagen.getHeight(), true);
        juce::Graphics g (opaca);
        g.fillAll (juce::Colour (0xff2a2a2e));
        g.drawImageAt (imagen, 0, 0);
        imagen = opaca;
    }

    // FileOutputStream appends to an existing file, so an earlier picture must go first.
    png.deleteFile();
    juce::FileOutputStream salida (png, 16384);
    if (salida.openedOk())
    {
        juce::PNGImageFormat().writeImageToStream (imagen, salida);
        salida.flush();
    }
}

std::unique_ptr<juce::Component> ejecutarCaptura (juce::JUCEApplication& app, const juce::File& clip)
{
    const juce::File png (variableEntorno ("VELORA_ESTUDIO_CAPTURA"));

    // Without a clip, VELORA_ESTUDIO_ESTADO is not consulted.
    if (clip == juce::File())
        return capturaPrincipal (app, png);
    if (variableEntorno ("VELORA_ESTUDIO_ESTADO") == "real")
        return capturaReal (app, clip, png);
    return capturaEstado (app, clip, png);
}
