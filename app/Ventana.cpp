/*
 * Shows the main window and sees it through to its end. mostrarPrincipal builds it around the
 * given content and, when that is a PanelPrincipal, routes its adjust requests to abrirAjuste. The
 * close button calls alCerrar at once if no clip is under way; otherwise it veils the window and
 * asks first, while a timer keeps the question's count current. Through the message queue alCerrar
 * leads to cerrarPrincipal, which drops the main window's floating panels, then the window, and
 * quits if no floating window remains.
 */
#include "app/Ventana.h"
#include "app/ConfirmarCierre.h"
#include "aspecto/Tema.h"
#include "app/VentanaFlotante.h"
#include "panel_resolve/PanelResolve.h"
#include "estudio_mac/Ventanas.h"
#include "panel_principal/PanelPrincipal.h"

EstudioApp::Ventana::Ventana (std::function<void()> alCerrarIn)
    : juce::DocumentWindow ("Velora Voice Studio", juce::Colour (0xff1f1f22),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      alCerrar (std::move (alCerrarIn))
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
}

EstudioApp::Ventana::~Ventana() = default;

bool EstudioApp::Ventana::keyPressed (const juce::KeyPress& tecla)
{
    if (auto* contenido = getContentComponent(); contenido != nullptr && contenido->keyPressed (tecla))
        return true;
    return juce::DocumentWindow::keyPressed (tecla);
}

void EstudioApp::Ventana::focusGained (FocusChangeType)
{
    if (auto* panel = dynamic_cast<PanelPrincipal*> (getContentComponent()))
        panel->tomarFoco();
}

void EstudioApp::Ventana::closeButtonPressed()
{
    auto* panel = dynamic_cast<PanelPrincipal*> (getContentComponent());
    // Content that is not a PanelPrincipal counts as 0 clips, so it closes without a question.
    const int enCurso = panel != nullptr ? panel->clipsEnCurso() : 0;
    if (enCurso == 0)
    {
        if (alCerrar)
            alCerrar();
        return;
    }

    if (pregunta != nullptr)
    {
        pregunta->toFront (true);
        return;
    }
    // While it asks, the window behind is dimmed, so nothing of it (a progress bar, a button) seems part of
    // the question.
    velo = std::make_unique<Velo>();
    velo->setBounds (getLocalBounds());
    Component::addAndMakeVisible (*velo);
    // Both callbacks hold a SafePointer, so an answer that comes after this window is deleted does
    // nothing. Only the second lifts the veil, since confirming takes the whole window away.
    pregunta = confirmarCierre (*this, enCurso, [ventana = SafePointer<Ventana> (this)]
    {
        if (ventana != nullptr && ventana->alCerrar)
            ventana->alCerrar();
    }, [ventana = SafePointer<Ventana> (this)]
    {
        if (ventana != nullptr)
        {
            ventana->velo.reset();
            ventana->stopTimer();
        }
    });
    startTimer (200);
}

void EstudioApp::Ventana::timerCallback()
{
    auto* abierta = dynamic_cast<PreguntaCierre*> (pregunta.getComponent());
    auto* panel = dynamic_cast<PanelPrincipal*> (getContentComponent());
    if (abierta == nullptr || panel == nullptr)
    {
        stopTimer();
        return;
    }
    // If 3 clips were under way and one ends, the next tick passes 2. A drop to 0 is passed on too
    // and does not close anything here.
    abierta->clipsEnCurso (panel->clipsEnCurso());
}

void EstudioApp::mostrarPrincipal (std::unique_ptr<juce::Component> contenido)
{
    JUCE_ASSERT_MESSAGE_THREAD
    estudio_mac::comoAccesorio (false);

    ventana = std::make_unique<Ventana> ([this] { juce::MessageManager::callAsync ([this] { cerrarPrincipal(); }); });

    if (auto* panel = dynamic_cast<PanelPrincipal*> (contenido.get()))
        panel->alAjustar = [this, principal = juce::Component::SafePointer<PanelPrincipal> (panel)]
                           (const juce::File& entrada, const juce::File& salida)
        {
            return abrirAjuste (principal, entrada, salida);
        };

    // The true makes the window take its content's size, which the centring below then reads back.
    ventana->setContentOwned (contenido.release(), true);
    // Without any display (no X server) JUCE has no screen to centre on and would crash.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        ventana->centreWithSize (ventana->getWidth(), ventana->getHeight());
    ventana->setVisible (true);
    juce::Process::makeForegroundProcess();
    if (auto* panel = dynamic_cast<PanelPrincipal*> (ventana->getContentComponent()))
        panel->tomarFoco();
}

void EstudioApp::cerrarPrincipal()
{
    // The main window's adjust panels go with it (their engines stopped, their work folders removed); a
    // clip the editor handed over keeps its panel.
    for (auto& f : flotantes)
        if (f->delPrincipal)
        {
            // The main panel is still alive at this point, so both callbacks are cut first: an
            // event raised while these panels are torn down must not reach its queue.
            f->alCerrarse = nullptr;
            if (f->panel != nullptr)
                f->panel->ponerAlEvento (nullptr);
        }
    flotantes.erase (std::remove_if (flotantes.begin(), flotantes.end(), [] (const auto& f) { return f->delPrincipal; }),
                     flotantes.end());

    auto cerrada = std::move (ventana);
    cerrada.reset();

    // ventana was emptied by the move, so it is set here only if destroying the old window led to
    // a new one.
    if (ventana != nullptr)
        return;
    if (flotantes.empty())
        systemRequestedQuit();
}
