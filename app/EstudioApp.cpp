/*
 * Runs the application's life from command line to shutdown. initialise sets up the look and the
 * log, takes the first argument that names a clip, and then picks one path: the mix check, a
 * capture, a floating window that serves the clip, or the main window after a short delay. Clips
 * that arrive later come through anotherInstanceStarted and open floating windows as well.
 * shutdown undoes this in order: windows first, then the wait for background tasks, and last the
 * look and the logger, which JUCE still points to until then.
 */
#include "app/EstudioApp.h"
#include "app/LineaComandos.h"
#include "app/Pruebas.h"
#include "app/Ventana.h"
#include "app/VentanaFlotante.h"
#include "ajustes/Entorno.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "panel_principal/Lanzador.h"
#include "panel_principal/PanelPrincipal.h"
#include "archivos/TareasFondo.h"

#include <cstdio>

EstudioApp::EstudioApp() = default;
EstudioApp::~EstudioApp() = default;

const juce::String EstudioApp::getApplicationName()    { return "Velora Voice Studio"; }
const juce::String EstudioApp::getApplicationVersion() { return JUCE_APPLICATION_VERSION_STRING; }
bool EstudioApp::moreThanOneInstanceAllowed()          { return true; }

juce::File EstudioApp::clipDeParametro (const juce::String& parametro)
{
    const auto ruta = parametro.unquoted();
    // Tested before the File is built, because JUCE's File constructor expects an absolute path.
    if (! juce::File::isAbsolutePath (ruta))
        return {};

    const juce::File clip (ruta);
    if (! clip.existsAsFile() || ! clip.hasFileExtension (extensionesAudio))
        return {};
    return clip;
}

void EstudioApp::initialise (const juce::String&)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&aspecto);

    // The last argument is a size in bytes: 0x40000 is 262144, to which JUCE trims an existing log
    // when it opens it.
    registro.reset (juce::FileLogger::createDefaultAppLogger ("", "Velora Voice Studio.log",
                                                              "Velora Voice Studio " JUCE_APPLICATION_VERSION_STRING, 0x40000));
    juce::Logger::setCurrentLogger (registro.get());

    juce::File archivo;
    const auto parametros = getCommandLineParameterArray();
    // The first clip wins: the loop stops there, so later arguments are neither served nor logged.
    for (const auto& parametro : parametros)
    {
        juce::Logger::writeToLog ("argumento: " + parametro);
        archivo = clipDeParametro (parametro);
        if (archivo != juce::File())
            break;
    }

    if (variableConValor ("VELORA_ESTUDIO_PRUEBA_MEZCLA"))
    {
        ejecutarPruebaMezcla (*this);
        return;
    }

    const bool capturando = variableConValor ("VELORA_ESTUDIO_CAPTURA");
    // Without a display the main window could never be seen, and the process would wait for nothing.
    if (! capturando && archivo == juce::File() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        juce::Logger::writeToLog ("sin pantalla: no se abre la ventana principal");
        std::fputs (texto ("velora-voice-studio: no hay pantalla para la ventana principal. Para mejorar archivos desde la terminal: velora-voice-studio mejorar ARCHIVO…\n",
                           "velora-voice-studio: there is no display for the main window. To enhance files from a terminal: velora-voice-studio enhance FILE…\n").toRawUTF8(),
                    stderr);
        // quit() only asks the message loop to end, hence the return right after it; the process
        // then exits with 1.
        setApplicationReturnValue (1);
        quit();
        return;
    }

    if (! capturando)
    {
        refrescarLanzador();
        avisarArranque (parametros, archivo);
    }

    juce::Logger::writeToLog ("archivo: " + (archivo != juce::File() ? archivo.getFullPathName() : juce::String ("(ninguno)"))
                              + " | paquete: " + (motorInstalado() ? "si" : "no")
                              + " | modo: " + modoGuardado());

    limpiarAjustesAntiguos();

    if (capturando)
    {
        captura = ejecutarCaptura (*this, archivo);
        return;
    }

    arranqueMs = juce::Time::getMillisecondCounter();
    ayuda = std::make_unique<juce::TooltipWindow> (nullptr, 600);

    if (archivo != juce::File())
    {
        abrirParaResolve (archivo, {});
        return;
    }

    // The windows are looked at again when the delay ends, because a clip received through
    // anotherInstanceStarted during those 600 ms may already have opened one.
    juce::Timer::callAfterDelay (600, [this]
    {
        if (flotantes.empty() && ventana == nullptr)
            mostrarPrincipal (std::make_unique<PanelPrincipal>());
    });
}

void EstudioApp::anotherInstanceStarted (const juce::String& commandLine)
{
    juce::Logger::writeToLog ("archivo recibido del sistema: " + commandLine);

    if (variableConValor ("VELORA_ESTUDIO_CAPTURA"))
        return;

    // Spaces inside double quotes do not split, and the quotes stay on the token: /a/x.wav "/b/y
    // z.wav" gives two parts, and clipDeParametro takes the quotes off the second.
    juce::StringArray partes;
    partes.addTokens (commandLine, " ", "\"");

    for (const auto& parte : partes)
    {
        const auto clip = clipDeParametro (parte);
        if (clip != juce::File())
            abrirParaResolve (clip, {});
    }
}

void EstudioApp::systemRequestedQuit()
{
    quit();
}

void EstudioApp::shutdown()
{
    captura.reset();

    while (! flotantes.empty())
        flotantes.pop_back();

    ventana.reset();
    ayuda.reset();

    // A clip still being read for its picture, or a result still being copied into place, finishes before
    // JUCE goes away under it (the copy then also completes its one-step replacement).
    if (! esperarTareas (10000))
        juce::Logger::writeToLog ("cierre: una tarea en segundo plano sigue en marcha");

    // JUCE does not own either object: both are members of this class, so they are detached before
    // they are destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Logger::setCurrentLogger (nullptr);
}
