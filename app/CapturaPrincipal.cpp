#include "app/Captura.h"
#include "panel_principal/PanelPrincipal.h"

// Variant 1: the main panel as a fresh start shows it, or its Resolve set-up view with VELORA_ESTUDIO_GUIA.
// No window is created; the picture has no dark backing (the panel is opaque).
std::unique_ptr<juce::Component> capturaPrincipal (juce::JUCEApplication& app, const juce::File& png)
{
    auto panel = std::make_unique<PanelPrincipal>();
    if (banderaActiva ("VELORA_ESTUDIO_GUIA"))
    {
        panel->verResolve = true;
        panel->resized();
    }

    escribirInstantanea (*panel, png, false);
    juce::Timer::callAfterDelay (50, [&app] { app.systemRequestedQuit(); });
    return panel;
}
