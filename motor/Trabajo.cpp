#include "motor/Trabajo.h"

#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "motor/CandadoMotor.h"
#include "motor/LineasMotor.h"
#include "motor/Mensajes.h"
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

    if (mezclar)
    {
        a.addArray ({ salida.getFullPathName(), "--mezclar", carpetaPistas.getFullPathName(),
                      "--intensidad", juce::String (intensidad, 1), "--fondo", juce::String (fondo, 1) });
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

    return a;
}

void Trabajo::run()
{
    CandadoMotor candadoMaquina;
    bool tengoMutex = false;

    // Always in this order and released in reverse; the mutex is only tried, so two jobs cannot deadlock.
    auto intentar = [&]
    {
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

    if (! mezclar && ! intentar())
    {
        bool avisado = false;
        for (;;)
        {
            wait (200);
            if (cancelado || threadShouldExit())
            {
                avisarFin (false, mensajeCancelado());
                return;
            }
            if (! avisado)
            {
                avisarEtapa (etapaEsperando());
                avisado = true;
            }
            if (intentar())
                break;
        }
    }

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

    bool listo = false;
    juce::String ultimoError;
    LectorLineas lector;

    auto alTerminarLinea = [&] (const juce::String& texto)
    {
        const auto linea = interpretarLinea (texto);
        switch (linea.tipo)
        {
            case TipoLinea::progreso:   avisarProgreso (linea.valor); break;
            case TipoLinea::etapa:      avisarEtapa (linea.texto); break;
            case TipoLinea::listo:      listo = true; break;
            case TipoLinea::pistas:     pistasOk = true; break;
            case TipoLinea::error:      ultimoError = linea.texto; break;
            case TipoLinea::ninguna:    break;
        }
    };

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

    const bool fueCancelado = cancelado;
    juce::Logger::writeToLog (juce::String ("motor terminado: listo=") + (listo ? "1" : "0")
                              + " cancelado=" + (fueCancelado ? "1" : "0") + " error=" + ultimoError);

    if (listo)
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
        avisarFin (false, mensajeDeError (ultimoError));
    }

    soltar();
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
