#include "app/VentanaFlotante.h"
#include "app/EstudioApp.h"

// Stand-in until the Resolve panel exists: the clip is logged and the window closes at once.
VentanaFlotante::VentanaFlotante (const juce::File& entradaIn, const juce::File& destinoIn)
    : entrada (entradaIn), destino (destinoIn)
{
}

VentanaFlotante::~VentanaFlotante() = default;

void EstudioApp::abrirParaResolve (const juce::File& entrada, const juce::File& destino)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (const auto& flotante : flotantes)
    {
        if (flotante->entrada == entrada)
        {
            juce::Logger::writeToLog (juce::String::fromUTF8 ("ya se está mejorando: ") + entrada.getFullPathName());
            return;
        }
    }

    juce::Logger::writeToLog ("mejorando para Resolve: " + entrada.getFullPathName());
    flotantes.push_back (std::make_unique<VentanaFlotante> (entrada, destino));

    auto* ventanaNueva = flotantes.back().get();
    juce::MessageManager::callAsync ([this, ventanaNueva] { cerrarFlotante (ventanaNueva); });
}

void EstudioApp::cerrarFlotante (VentanaFlotante* cerrada)
{
    const auto donde = std::find_if (flotantes.begin(), flotantes.end(),
                                     [cerrada] (const auto& f) { return f.get() == cerrada; });
    if (donde != flotantes.end())
        flotantes.erase (donde);

    if (ventana != nullptr)
        return;
    if (flotantes.empty())
        systemRequestedQuit();
}
