#include "app/VentanaFlotante.h"
#include "app/Colocacion.h"
#include "app/EstudioApp.h"
#include "app/Ventana.h"
#include "estudio_mac/EstudioMac.h"
#include "panel_principal/PanelPrincipal.h"
#include "panel_resolve/Disposicion.h"
#include "panel_resolve/Paleta.h"
#include "panel_resolve/PanelResolve.h"

VentanaFlotante::VentanaFlotante (std::unique_ptr<PanelResolve> panelIn)
    : panel (std::move (panelIn))
{
    setOpaque (false);
    setInterceptsMouseClicks (false, true);   // the margin around the card lets clicks through
    setSize (panel->getWidth(), panel->getHeight());
    addAndMakeVisible (*panel);
}

VentanaFlotante::~VentanaFlotante()
{
    quitarVidrio();
    panel.reset();
}

void VentanaFlotante::paint (juce::Graphics& g)
{
    // Under the panel, whose card scales in as it appears: the card's own colour instead of black.
    if (recortada)
    {
        g.setColour (construirPaleta (false, false).colorTarjeta);
        g.fillRoundedRectangle (disposicion::tarjeta.toFloat(), disposicion::radioTarjeta);
    }
}

void VentanaFlotante::resized()
{
    if (panel != nullptr)
        panel->setBounds (getLocalBounds());
}

void VentanaFlotante::darVidrioAlPanel (estudio_mac::Vidrio* nuevo, bool conVidrio)
{
    if (panel == nullptr)
        return;
    panel->ponerVidrio (nuevo, conVidrio);
}

void VentanaFlotante::quitarVidrio()
{
    if (panel != nullptr)
        darVidrioAlPanel (nullptr, panel->estado().vidrioSimulado);
    estudio_mac::quitarVidrio (vidrio);
    vidrio = nullptr;
    par = nullptr;
    ventanaNativa = nullptr;
}

void VentanaFlotante::parentHierarchyChanged()
{
    // JUCE replaces a native window without telling (an always-on-top change on X11), and the new peer may
    // take the old one's address: the native window itself tells them apart.
    auto* actual = isOnDesktop() ? getPeer() : nullptr;
    auto* nativa = actual != nullptr ? actual->getNativeHandle() : nullptr;
    if (actual == par && nativa == ventanaNativa)
        return;

    quitarVidrio();
    if (actual == nullptr)
        return;

    par = actual;
    ventanaNativa = nativa;
    recortada = estudio_mac::recortarVentana (*this, disposicion::tarjeta, juce::roundToInt (disposicion::radioTarjeta));
    juce::Logger::writeToLog (recortada ? "ventana flotante: sin compositor, recortada a la tarjeta"
                                        : "ventana flotante: margen transparente");
    repaint();
    vidrio = estudio_mac::ponerVidrio (*this, juce::Rectangle<float> (44.0f, 44.0f, 640.0f, 364.0f), 16.0f);
    juce::Logger::writeToLog (estudio_mac::describirVidrio (vidrio));
    if (panel != nullptr)
        darVidrioAlPanel (vidrio, vidrio != nullptr || panel->estado().vidrioSimulado);
}

//==============================================================================
VentanaFlotante* EstudioApp::abrirParaResolve (const juce::File& entrada, const juce::File& destino)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (const auto& flotante : flotantes)
    {
        if (flotante->panel != nullptr && flotante->panel->archivoEntrada() == entrada)
        {
            juce::Logger::writeToLog (juce::String::fromUTF8 ("ya se está mejorando: ") + entrada.getFullPathName());
            return nullptr;
        }
    }

    juce::Logger::writeToLog ("mejorando para Resolve: " + entrada.getFullPathName());

    // A clip the system delivered just after start-up replaces the idle main window shown meanwhile.
    if (destino == juce::File() && ventana != nullptr
        && juce::Time::getMillisecondCounter() - arranqueMs < 5000)
    {
        if (auto* principal = dynamic_cast<PanelPrincipal*> (ventana->getContentComponent()))
            if (principal->trabajo == nullptr && principal->pendientes.isEmpty())
                ventana.reset();
    }

    if (ventana == nullptr)
        estudio_mac::comoAccesorio (true);

    auto flotante = std::make_unique<VentanaFlotante> (std::make_unique<PanelResolve> (entrada, true, destino));
    auto* nueva = flotante.get();
    nueva->panel->ponerAlCerrar ([this, nueva] { juce::MessageManager::callAsync ([this, nueva] { cerrarFlotante (nueva); }); });
    if (destino != juce::File())
        nueva->panel->ponerRevelar ([this] (const juce::File& resultado) { revelarEntregado (resultado); });

    const int abiertas = static_cast<int> (flotantes.size());
    const bool junto = destino != juce::File() && ventana != nullptr;
    if (junto)
    {
        // A clip from the main window: beside it, so the drop zone stays free for more clips. The main window
        // shows one such panel at a time, always in the same place.
        const auto lugar = colocarJuntoAPrincipal (ventana->getBounds(), nueva->getWidth(), nueva->getHeight(), 0);
        if (lugar.principal != ventana->getBounds())
            ventana->setBounds (lugar.principal);
        nueva->setBounds (lugar.flotante);
    }
    else
    {
        nueva->setBounds (colocarFlotante (estudio_mac::ventanaDeResolve(), nueva->getWidth(), nueva->getHeight(), abiertas));
    }

    // Asked before the native window exists: an X11 window cannot change it later without being replaced.
    nueva->setAlwaysOnTop (true);
    // Beside the main window the panel is one of the user's windows, listed in the taskbar as such.
    nueva->addToDesktop (junto ? juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow : 0);
    nueva->panel->actualizarAparicion();
    nueva->setVisible (true);
    estudio_mac::flotarEncima (*nueva);
    // The window manager and the taskbar name the panel after its clip (once its window is the final one).
    estudio_mac::ponerTitulo (*nueva, juce::String::fromUTF8 ("Velora Voice Studio — ") + entrada.getFileName());

    flotantes.push_back (std::move (flotante));
    return nueva;
}

namespace
{
    // What a finished panel tells the queue: its outcome, the result or the message (the first line of its
    // summary, which goes on to reassure that the clip was left as it was).
    FinAjuste finDePanel (const PanelResolve& panel)
    {
        FinAjuste fin;
        const auto estado = panel.estado();
        const auto lineas = juce::StringArray::fromLines (estado.resumen);
        if (estado.exito)
        {
            fin.como = FinAjuste::Como::listo;
            fin.resultado = panel.archivoDestino();
            juce::StringArray notas (lineas);
            notas.remove (0);
            fin.mensaje = notas.joinIntoString (" ").trim();
        }
        else if (estado.fueCancelado)
        {
            fin.como = FinAjuste::Como::cancelado;
        }
        else
        {
            fin.como = FinAjuste::Como::fallo;
            fin.mensaje = lineas[0];
        }
        return fin;
    }
}

bool EstudioApp::abrirAjuste (juce::Component::SafePointer<PanelPrincipal> principal, const juce::File& entrada,
                              const juce::File& destino)
{
    auto* flotante = abrirParaResolve (entrada, destino);
    if (flotante == nullptr || flotante->panel == nullptr)
        return false;

    flotante->delPrincipal = true;
    // The main window reveals its results once its whole queue is through.
    flotante->panel->ponerRevelar ([] (const juce::File&) {});
    juce::Component::SafePointer<VentanaFlotante> esta (flotante);
    const auto alTerminar = [principal, esta, entrada]
    {
        if (principal == nullptr || esta == nullptr || esta->panel == nullptr)
            return;
        const auto fin = finDePanel (*esta->panel);
        // Another clip waits for this place: a panel that did not succeed (a success fades by itself) gives
        // way after a moment; its row keeps what it said.
        if (principal->ajusteTermino (entrada, fin) && fin.como != FinAjuste::Como::listo)
            juce::Timer::callAfterDelay (1500, [esta]
            {
                if (esta != nullptr && esta->panel != nullptr && esta->panel->estado().terminado && ! esta->panel->estado().cerrando)
                    esta->panel->cancelarOCerrar();
            });
    };
    flotante->panel->ponerAlEvento ([alTerminar] (const juce::String& evento)
    {
        if (evento == "fin")
            alTerminar();
    });
    flotante->alCerrarse = [principal, entrada]
    {
        if (principal != nullptr)
            principal->ajusteCerrado (entrada);
    };
    // A panel that could not even start (no engine) has finished already.
    if (flotante->panel->estado().terminado)
        alTerminar();
    return true;
}

void EstudioApp::cerrarFlotante (VentanaFlotante* cerrada)
{
    const auto donde = std::find_if (flotantes.begin(), flotantes.end(),
                                     [cerrada] (const auto& f) { return f.get() == cerrada; });
    if (donde != flotantes.end())
    {
        // A panel whose engine still runs asks again once it has finished.
        const auto& panel = (*donde)->panel;
        if (panel != nullptr && panel->estado().conTrabajo && ! panel->estado().terminado)
            return;
        const auto avisar = std::move ((*donde)->alCerrarse);
        flotantes.erase (donde);
        // Told once the window is gone, so that the next clip's panel takes its place.
        if (avisar)
            avisar();
        revelarSiNoQuedan();
    }

    if (ventana != nullptr)
        return;
    if (flotantes.empty())
        systemRequestedQuit();
}

void EstudioApp::revelarEntregado (const juce::File& resultado)
{
    porRevelar = resultado;
    revelarSiNoQuedan();
}

void EstudioApp::revelarSiNoQuedan()
{
    if (porRevelar == juce::File())
        return;
    // A handed-over clip still working or waiting on its adjust screen will bring another result.
    for (const auto& f : flotantes)
        if (f->panel != nullptr && f->panel->archivoDestino() != juce::File()
            && f->panel->archivoDestino() != f->panel->archivoEntrada() && ! f->panel->estado().terminado)
            return;
    estudio_mac::mostrarEnCarpeta (std::exchange (porRevelar, juce::File()));
}
