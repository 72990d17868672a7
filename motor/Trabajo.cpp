#include "motor/Trabajo.h"

#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Nucleos.h"
#include "ajustes/Preferencias.h"
#include "motor/CandadoMotor.h"
#include "motor/LineasMotor.h"
#include "motor/Mensajes.h"
#include "motor/MotorServido.h"
#include "motor/Protocolo.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

extern char** environ;

namespace
{
    juce::String mensajeCancelado()
    {
        return texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was.");
    }

    // Built once on the message thread, which is the only thread that changes the process environment.
    std::vector<std::string> prepararEntorno()
    {
        std::vector<std::string> entorno;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e)
            entorno.emplace_back (*e);

        auto poner = [&entorno] (const std::string& nombre, const std::string& valor)
        {
            const auto prefijo = nombre + "=";
            for (auto& e : entorno)
                if (e.compare (0, prefijo.size(), prefijo) == 0)
                {
                    e = prefijo + valor;
                    return;
                }
            entorno.push_back (prefijo + valor);
        };

        // The numeric libraries stay at four threads each so the editor and the interface stay responsive.
        poner ("OMP_NUM_THREADS", "4");
        poner ("VECLIB_MAXIMUM_THREADS", "4");
        poner ("MKL_NUM_THREADS", "4");
        poner ("PYTORCH_MPS_HIGH_WATERMARK_RATIO", "0.0");
        poner ("PYTHONDONTWRITEBYTECODE", "1");

        const char* modelos = std::getenv ("VELORA_ESTUDIO_MODELOS");
        if (modelos == nullptr || *modelos == '\0')
            poner ("VELORA_ESTUDIO_MODELOS", carpetaModelos().getFullPathName().toStdString());

        return entorno;
    }
}

std::mutex& Trabajo::unoPorProceso()
{
    static std::mutex m;
    return m;
}

Trabajo::Trabajo (juce::File entradaClip, juce::File salidaClip, juce::String modoClip)
    : juce::Thread ("velora-estudio"),
      entrada (std::move (entradaClip)),
      salida (std::move (salidaClip)),
      modo (std::move (modoClip)),
      entornoMotor (prepararEntorno())
{
}

Trabajo::~Trabajo()
{
    vivo->store (false);
    cancelado = true;
    {
        const juce::ScopedLock l (candadoProceso);
        if (proceso != nullptr)
            proceso->matar();
    }
    signalThreadShouldExit();
    notify();

    // A forced stop would abort the whole application; the kill above makes run() return well within this.
    if (! waitForThreadToExit (4000))
    {
        juce::Logger::writeToLog ("motor: el hilo sigue tras 4 s");
        waitForThreadToExit (-1);
    }
}

void Trabajo::cancelar()
{
    cancelado = true;
    notify();
    const juce::ScopedLock l (candadoProceso);
    if (proceso != nullptr)
        proceso->matar();
}

juce::StringArray Trabajo::argumentos() const
{
    juce::StringArray a { "/usr/bin/nice", "-n", "10",
                          archivoPython().getFullPathName(), "-I", archivoScript().getFullPathName() };

    // Options an older engine would refuse go only to an engine whose script names them.
    auto opcionesDeEntrega = [this, &a]
    {
        if (motorAdmiteSonoridad())
            a.addArray ({ "--sonoridad", sonoridadValida (sonoridad) ? sonoridad : sonoridadElegida (modo) });
        if (motorAdmiteNucleos())
            a.addArray ({ "--nucleos", juce::String (nucleosParaMotor (nucleosGuardados())) });
    };

    if (mezclar)
    {
        a.addArray ({ salida.getFullPathName(), "--mezclar", carpetaPistas.getFullPathName(),
                      "--intensidad", juce::String (intensidad, 1), "--fondo", juce::String (fondo, 1) });
        opcionesDeEntrega();
        return a;
    }

    a.addArray ({ entrada.getFullPathName(), "--modo", modo });
    if (salida != entrada)
        a.addArray ({ "--salida", salida.getFullPathName() });

    // The cleaner asked for, or the saved choice; one the engine cannot run counts as rapido, as in
    // limpiadorElegido.
    auto elegido = limpiador.isEmpty() ? limpiadorElegido() : limpiador;
    if (! ((elegido == "v1" || elegido == "v2") && limpiadorDisponible (elegido)))
        elegido = "rapido";
    if (elegido != "rapido")
        a.addArray ({ "--limpiador", elegido });

    if (carpetaPistas != juce::File())
        a.addArray ({ "--pistas", carpetaPistas.getFullPathName() });

    opcionesDeEntrega();
    return a;
}

void Trabajo::leerLinea (const juce::String& texto, Lectura& l)
{
    const auto linea = interpretarLinea (texto);
    switch (linea.tipo)
    {
        case TipoLinea::progreso:   avisarProgreso (linea.valor); break;
        case TipoLinea::etapa:      avisarEtapa (linea.texto); break;
        case TipoLinea::listo:      l.listo = true; break;
        case TipoLinea::pistas:     pistasOk = true; break;
        case TipoLinea::error:      l.ultimoError = linea.texto; break;
        case TipoLinea::informe:    recibirInforme (linea.texto); break;
        case TipoLinea::ninguna:    break;
    }
}

void Trabajo::terminarLectura (const Lectura& l)
{
    const bool fueCancelado = cancelado;
    juce::Logger::writeToLog (juce::String ("motor terminado: listo=") + (l.listo ? "1" : "0")
                              + " cancelado=" + (fueCancelado ? "1" : "0") + " error=" + l.ultimoError);

    if (l.listo)
    {
        avisarFin (true, {});
    }
    else if (fueCancelado)
    {
        juce::File (salida.getFullPathName() + ".velora-tmp").deleteFile();
        avisarFin (false, mensajeCancelado());
    }
    else
    {
        avisarFin (false, mensajeDeError (l.ultimoError, entrada));
    }
}

juce::StringArray Trabajo::argumentosServidos() const
{
    // The job's list is the command line after the script; the core count belongs to the serving engine.
    const auto todos = argumentos();
    juce::StringArray a;
    for (int i = 6; i < todos.size(); ++i)
    {
        if (todos[i] == "--nucleos" && i + 1 < todos.size())
        {
            ++i;
            continue;
        }
        a.add (todos[i]);
    }
    return a;
}

void Trabajo::run()
{
    // An engine that serves many jobs from one process takes clip runs; a remix only when its owner asks.
    if (motorAdmiteServir() && (! mezclar || mezclaServida))
    {
        correrServido();
        return;
    }

    CandadoMotor candadoMaquina;
    CandadoMotor::Espera espera;
    bool tengoMutex = false;
    double cedidoDesde = 0.0;

    // Always in this order and released in reverse; the mutex is only tried, so two jobs cannot deadlock.
    // Another instance that has waited longer than this job goes first (a batch lets a clip served for the
    // editor in between two of its clips), unless it does not take its turn within a few seconds.
    auto intentar = [&]
    {
        if (CandadoMotor::otroEspera (espera))
        {
            const auto ahora = juce::Time::getMillisecondCounterHiRes();
            if (cedidoDesde == 0.0)
                cedidoDesde = ahora;
            if (ahora - cedidoDesde < 5000.0)
                return false;
        }
        else
        {
            cedidoDesde = 0.0;
        }
        if (! unoPorProceso().try_lock())
            return false;
        if (candadoMaquina.entrar (500))
        {
            tengoMutex = true;
            return true;
        }
        unoPorProceso().unlock();
        return false;
    };

    auto soltar = [&]
    {
        candadoMaquina.salir();
        if (tengoMutex)
            unoPorProceso().unlock();
        tengoMutex = false;
    };

    // A lock file that cannot be opened or locked is no other clip's: waiting would never end.
    auto candadoInutil = [&]
    {
        if (candadoMaquina.error() == 0)
            return false;
        juce::Logger::writeToLog ("motor: el candado no se puede usar: " + CandadoMotor::archivo().getFullPathName()
                                  + " (errno " + juce::String (candadoMaquina.error()) + ")");
        avisarFin (false, CandadoMotor::textoDeError (candadoMaquina.error()));
        return true;
    };

    if (! mezclar && ! intentar())
    {
        if (candadoInutil())
            return;
        espera.anunciar();
        bool avisado = false;
        for (;;)
        {
            wait (200);
            if (cancelado || threadShouldExit())
            {
                avisarFin (false, mensajeCancelado());
                return;
            }
            if (candadoInutil())
                return;
            if (! avisado)
            {
                avisarEtapa (etapaEsperando());
                avisado = true;
            }
            if (intentar())
                break;
        }
    }
    espera.retirar();

    const auto args = argumentos();
    bool canceladoAntes = false;
    bool iniciado = false;
    {
        const juce::ScopedLock l (candadoProceso);
        // A cancel that arrived while the locks were being taken must not leave an engine running.
        canceladoAntes = cancelado;
        if (! canceladoAntes)
        {
            proceso = std::make_unique<ProcesoMotor>();
            juce::Logger::writeToLog ("motor: " + args.joinIntoString (" "));
            iniciado = proceso->iniciar (args, entornoMotor);
        }
    }

    if (canceladoAntes || ! iniciado)
    {
        avisarFin (false, canceladoAntes ? mensajeCancelado()
                                         : texto ("No se pudo iniciar el motor de Estudio.",
                                                  "Couldn't start the Estudio engine."));
        soltar();
        return;
    }

    Lectura lectura;
    LectorLineas lector;
    auto alTerminarLinea = [this, &lectura] (const juce::String& t) { leerLinea (t, lectura); };

    // Reads never block: a helper of the engine that kept the pipe open cannot hold the job once the engine
    // has exited or been killed.
    char bloque[4096];
    for (;;)
    {
        const int n = proceso->leer (bloque, static_cast<int> (sizeof (bloque)), 20);
        if (n > 0)
        {
            lector.anadir (bloque, static_cast<size_t> (n), alTerminarLinea);
            continue;
        }

        if (proceso->terminado())
        {
            // What the engine wrote just before it exited may still be in the pipe.
            for (int leidos = 0; leidos < (1 << 20);)
            {
                const int m = proceso->leer (bloque, static_cast<int> (sizeof (bloque)), 0);
                if (m <= 0)
                    break;
                lector.anadir (bloque, static_cast<size_t> (m), alTerminarLinea);
                leidos += m;
            }
            break;
        }

        if (n == ProcesoMotor::finDeSalida)
            juce::Thread::sleep (20);   // the engine closed its output but still runs
    }

    terminarLectura (lectura);
    soltar();
}

// The served job: handed to the process's server, which owns the engine and the locks; this thread reads its
// lines as it would read its own engine's, and asks the server to cancel it.
void Trabajo::correrServido()
{
    auto servidor = MotorServido::obtener();
    if (cancelado || threadShouldExit())
    {
        avisarFin (false, mensajeCancelado());
        return;
    }

    const auto args = argumentosServidos();
    const auto pedido = servidor->enviar (args, mezclar, entornoMotor);
    juce::Logger::writeToLog ("motor: servido @" + juce::String (pedido->id()) + " " + args.joinIntoString (" "));

    Lectura lectura;
    bool avisado = false, cancelEnviado = false;
    std::vector<juce::String> lineas;
    for (;;)
    {
        const bool fin = pedido->esperar (50, lineas);
        for (const auto& l : lineas)
            leerLinea (l, lectura);
        lineas.clear();
        if (fin)
            break;
        if (! avisado && pedido->esperandoTurno())
        {
            avisarEtapa (etapaEsperando());
            avisado = true;
        }
        if ((cancelado || threadShouldExit()) && ! cancelEnviado)
        {
            servidor->cancelar (pedido);
            cancelEnviado = true;
        }
    }

    if (const int error = pedido->errorDeCandado())
    {
        avisarFin (false, CandadoMotor::textoDeError (error));
        return;
    }
    if (pedido->motorCaido())
        juce::Logger::writeToLog ("motor: el motor servido cayó con @" + juce::String (pedido->id()));
    terminarLectura (lectura);
}

std::optional<InformeClip> Trabajo::informe() const
{
    const juce::ScopedLock l (candadoInforme);
    return informeRecibido;
}

void Trabajo::recibirInforme (const juce::String& json)
{
    auto leido = leerInforme (json.toStdString());
    // A broken report is left out as a whole; the log says so, without the engine's bytes.
    juce::Logger::writeToLog (leido ? "motor: informe " + juce::JSON::toString (informeComoVar (*leido), true)
                                    : juce::String ("motor: informe no valido, se ignora"));
    const juce::ScopedLock l (candadoInforme);
    if (leido)
        informeRecibido = std::move (leido);
}

// The callback is copied before it runs: an owner may destroy the job from inside alFin.
void Trabajo::avisarProgreso (double valor)
{
    juce::MessageManager::callAsync ([v = vivo, yo = this, valor]
    {
        if (*v && yo->alProgreso)
        {
            auto f = yo->alProgreso;
            f (valor);
        }
    });
}

void Trabajo::avisarEtapa (const juce::String& etapa)
{
    juce::MessageManager::callAsync ([v = vivo, yo = this, etapa]
    {
        if (*v && yo->alEtapa)
        {
            auto f = yo->alEtapa;
            f (etapa);
        }
    });
}

void Trabajo::avisarFin (bool ok, const juce::String& mensaje)
{
    juce::MessageManager::callAsync ([v = vivo, yo = this, ok, mensaje]
    {
        if (*v && yo->alFin)
        {
            auto f = yo->alFin;
            f (ok, mensaje);
        }
    });
}
