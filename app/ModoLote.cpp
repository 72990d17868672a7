#include "app/ModoLote.h"

#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "ajustes/Nucleos.h"
#include "app/ClipLote.h"
#include "app/ConsolaLote.h"
#include "app/InformeLote.h"
#include "archivos/MarcaResultado.h"
#include "motor/FormatoResultado.h"
#include "motor/Protocolo.h"
#include "motor/MotorServido.h"
#include "motor/Trabajo.h"
#include "archivos/CrearCarpeta.h"
#include "archivos/EntradaMotor.h"
#include "archivos/Entrega.h"
#include "archivos/MotivoGuardado.h"
#include "archivos/NombreLibre.h"
#include "archivos/Temporal.h"
#include "pistas/DuracionAudio.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::atomic<int> senalRecibida { 0 };

    void alRecibirSenal (int numero)
    {
        senalRecibida.store (numero);
    }

    void instalarSenales()
    {
        struct sigaction accion {};
        accion.sa_handler = alRecibirSenal;
        sigemptyset (&accion.sa_mask);
        for (int s : { SIGINT, SIGTERM, SIGHUP })
            ::sigaction (s, &accion, nullptr);
        // A reader that went away (`| head`) must not kill the run halfway; the clips still get done.
        std::signal (SIGPIPE, SIG_IGN);
    }

    bool interrumpido()     { return senalRecibida.load() != 0; }

    void escribirSalida (const juce::String& t)
    {
        std::fputs (t.toRawUTF8(), stdout);
        std::fflush (stdout);
    }

    void escribirError (const juce::String& t)
    {
        std::fputs (t.toRawUTF8(), stderr);
        std::fflush (stderr);
    }

    int columnasTerminal()
    {
        winsize w {};
        if (::ioctl (STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0)
            return w.ws_col;
        return 80;
    }

    // The message thread's turn: posted notifications of the jobs run here.
    void atender (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    void decirError (const juce::String& t)
    {
        std::fputs (("velora-voice-studio: " + t + "\n").toRawUTF8(), stderr);
    }

    class Lote final
    {
    public:
        Lote (const PedidoLote& p, ConsolaLote& c)
            : pedido (p), consola (c),
              informes (p.informe.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (p.informe))
        {
        }

        int ejecutar();

    private:
        int correrClips (const juce::File& directorio, const juce::StringArray& archivos);
        double restanteLote (double ahoraMs) const;
        bool prepararInforme();
        void anotar (const ClipLote& clip);

        const PedidoLote& pedido;
        ConsolaLote& consola;
        InformeLote informes;
        ClipLote::Peticion peticion;
        juce::StringArray carpetasLimpias;   // result folders already cleared of killed runs' temporaries
        double segundosEntrega = 0.0;        // the mean time from a clip's engine work to its result in place
        int entregas = 0;
        std::vector<std::unique_ptr<ClipLote>> clips;
        int turno = 0;                  // the clip that has the floor: the first not yet through
        int conPalabra = -1;            // the clip the console was last told about
        int listos = 0;
        double inicioMs = 0.0;
        double segundosAudio = 0.0;
        double trabajoHecho = 0.0;      // seconds of audio (one per clip of unknown length) through so far
        double segundosConocidos = 0.0; // lengths of the clips started so far, and how many were known
        int clipsConocidos = 0;
        // The lengths of the next clips not started yet, read from their headers (0: not known before its
        // start, a video for one; below 0: not read yet): a short clip after long ones weighs what it lasts.
        std::vector<double> longitudesPrevias;
        static constexpr int clipsPrevistos = 4;
    };

    int Lote::ejecutar()
    {
        if (pedido.limpiador)
        {
            if (! limpiadorDisponible (*pedido.limpiador))
            {
                std::fputs ((texto ("velora-voice-studio: el limpiador ", "velora-voice-studio: the cleaner ")
                             + *pedido.limpiador
                             + texto (" no está disponible en el motor instalado\n", " isn't available in the installed engine\n"))
                                .toRawUTF8(), stderr);
                return 2;
            }
        }
        if (pedido.sonoridad)
        {
            if (motorInstalado() && ! motorAdmiteSonoridad())
            {
                decirError (texto ("el motor instalado no ofrece una sonoridad objetivo (--sonoridad)",
                                   "the installed engine offers no loudness target (--loudness)"));
                return 2;
            }
            peticion.sonoridad = *pedido.sonoridad;
        }
        if (pedido.nucleos)
            ::setenv ("VELORA_ESTUDIO_NUCLEOS", juce::String (*pedido.nucleos).toRawUTF8(), 1);
        if (! prepararInforme())
            return 2;
        peticion.limpiador = pedido.limpiador.value_or (limpiadorElegido());
        peticion.modo = pedido.modo.value_or (modoGuardado());
        peticion.intensidad = pedido.intensidad.value_or (valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0));
        peticion.fondo = pedido.fondo.value_or (valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0));
        peticion.formato = pedido.formato;
        peticion.seguir = [] { return ! interrumpido(); };
        peticion.carpetasLimpias = &carpetasLimpias;
        peticion.segundosEntrega = &segundosEntrega;
        // As the adjust screen applies values: only a background above 0, or less than the whole studio voice
        // in studio mode, needs the stems and a remix.
        peticion.remezclar = peticion.fondo > 0.0 || (peticion.modo == "estudio" && peticion.intensidad < 100.0);

        juce::Logger::writeToLog ("lote: " + juce::String (pedido.archivos.size()) + " archivos | modo: " + peticion.modo
                                  + " | limpiador: " + peticion.limpiador + " | formato: " + pedido.formato
                                  + " | intensidad " + juce::String (peticion.intensidad, 1) + " fondo "
                                  + juce::String (peticion.fondo, 1));

        // Earlier results that came in with the clips (a glob over a folder) are left out, and said.
        const auto directorio = juce::File::getCurrentWorkingDirectory();
        const auto sinResultados = pedido.incluirResultados
                                     ? SinResultados { pedido.archivos, 0 }
                                     : quitarResultadosAnteriores (pedido.archivos, [&directorio] (const juce::String& a)
                                                                   { return directorio.getChildFile (a); });
        const auto& archivos = sinResultados.quedan;
        if (sinResultados.omitidos > 0)
            consola.omitidos (sinResultados.omitidos,
                              textoOmitidos (sinResultados.omitidos, texto ("--incluir-resultados", "--include-results")));

        const auto total = archivos.size();
        inicioMs = juce::Time::getMillisecondCounterHiRes();

        auto terminarTodo = [&] (int codigo)
        {
            consola.resumen (listos, total, (juce::Time::getMillisecondCounterHiRes() - inicioMs) / 1000.0, segundosAudio,
                             interrumpido());
            return codigo;
        };

        if (pedido.salida.isNotEmpty())
        {
            peticion.carpetaSalida = juce::File::getCurrentWorkingDirectory().getChildFile (pedido.salida);
            if (! crearCarpeta (peticion.carpetaSalida))
            {
                std::fputs ((texto ("velora-voice-studio: no se pudo crear la carpeta ", "velora-voice-studio: couldn't create the folder ")
                             + ConsolaLote::visible (peticion.carpetaSalida.getFullPathName()) + "\n").toRawUTF8(), stderr);
                return 1;
            }
        }

        if (! motorInstalado())
        {
            std::fputs ((texto ("velora-voice-studio: falta el motor de Estudio. Instálalo con paquete_estudio/instalar.\n",
                                "velora-voice-studio: the Studio engine is missing. Install it with paquete_estudio/instalar.\n"))
                            .toRawUTF8(), stderr);
            return terminarTodo (1);
        }

        limpiarAjustesAntiguos();
        limpiarCarpetasDeTrabajoViejas (carpetaTrabajo());

        if (const int codigo = correrClips (directorio, archivos); codigo != 0)
        {
            juce::Logger::writeToLog ("lote: interrumpido por la señal " + juce::String (senalRecibida.load()));
            return terminarTodo (codigo);
        }
        return terminarTodo (listos == total ? 0 : 1);
    }

    // The clips of the batch: with an engine that serves many jobs, as many at once as it has cores (and as
    // many again finished and waiting for their turn); otherwise one after another. Each clip's lines reach
    // the console in the clips' order, and each result gets its name in that order, so the output and the
    // names are those of a run on one core. Returns 0, or 128 + the signal after an interruption.
    int Lote::correrClips (const juce::File& directorio, const juce::StringArray& archivos)
    {
        const int total = archivos.size();
        const bool servido = motorAdmiteServir();
        const int enParalelo = servido ? nucleosParaMotor (nucleosGuardados()) : 1;
        // The serving engine, and with it the engine lock, stays with the batch while it has clips left.
        const auto reserva = servido ? MotorServido::obtener() : nullptr;
        clips.resize (static_cast<size_t> (total));
        longitudesPrevias.assign (static_cast<size_t> (total), -1.0);
        int siguiente = 0;

        auto nuevo = [&] (int i) { return std::make_unique<ClipLote> (i + 1, directorio.getChildFile (archivos[i]), peticion); };
        auto trabajandoAhora = [&]
        {
            int n = 0;
            for (int i = turno; i < siguiente; ++i)
                n += clips[(size_t) i]->trabajando() ? 1 : 0;
            return n;
        };

        while (turno < total && ! interrumpido())
        {
            while (siguiente < total && trabajandoAhora() < enParalelo && siguiente - turno < 2 * enParalelo)
            {
                auto c = nuevo (siguiente);
                c->empezar();
                segundosConocidos += c->segundos;
                clipsConocidos += c->segundos > 0.0 ? 1 : 0;
                clips[(size_t) siguiente++] = std::move (c);
                for (int j = siguiente; j < std::min (total, siguiente + clipsPrevistos); ++j)
                    if (longitudesPrevias[(size_t) j] < 0.0)
                    {
                        // Only a regular file is opened: a FIFO among the clips must not stall the batch here.
                        const auto clip = directorio.getChildFile (archivos[j]);
                        longitudesPrevias[(size_t) j] = tipoDeClip (clip) == TipoClip::regular ? duracionArchivo (clip) : 0.0;
                    }
            }

            auto& actual = *clips[(size_t) turno];
            if (! actual.terminado() && ! actual.listoParaEntregar())
                atender (50);
            const auto ahora = juce::Time::getMillisecondCounterHiRes();
            for (int i = turno; i < siguiente; ++i)
                clips[(size_t) i]->avanzar();

            // The clip with the floor: what it kept (its progress lines with the batch's time left now), then
            // its delivery, or the terminal's line redrawn with the time left.
            if (conPalabra != turno)
            {
                consola.empezar (turno + 1, total, actual.clip);
                conPalabra = turno;
            }
            const double lote = restanteLote (ahora);
            for (auto& linea : actual.tomarSalida())
                linea (consola, lote);
            if (actual.listoParaEntregar() && ! interrumpido())
            {
                // Saving is part of each clip's time left: what it has taken so far, on average (from the
                // engine's end, or from the clip's turn when it waited for it).
                const double desde = std::max (actual.preparadoMs, ahora);
                actual.entregar();
                const double s = (juce::Time::getMillisecondCounterHiRes() - desde) / 1000.0;
                segundosEntrega += (s - segundosEntrega) / ++entregas;
                for (auto& linea : actual.tomarSalida())
                    linea (consola, 0.0);
            }
            if (! actual.terminado())
            {
                // A terminal's line follows the time; plain lines come only from what the clip kept.
                if (consola.enTerminal())
                    consola.progreso (actual.fraccion, actual.etapa, actual.restante (ahora), lote);
                continue;
            }

            anotar (actual);
            if (actual.final == ClipLote::Final::listo)
            {
                ++listos;
                segundosAudio += duracionArchivo (actual.resultado);
            }
            trabajoHecho += actual.segundos > 0.0 ? actual.segundos : 1.0;
            clips[(size_t) turno].reset();   // its work folder goes now
            ++turno;
        }

        if (! interrumpido())
            return 0;

        // Interrupted: every clip under way is stopped and its work folder removed; the clip that had the
        // floor says so, and the batch stops there, as on one core.
        for (int i = turno; i < siguiente; ++i)
            clips[(size_t) i]->cancelar();
        for (bool quedan = true; quedan;)
        {
            quedan = false;
            for (int i = turno; i < siguiente; ++i)
                quedan = quedan || clips[(size_t) i]->trabajando();
            if (quedan)
                atender (20);
        }
        if (turno < total)
        {
            if (clips[(size_t) turno] == nullptr)
                clips[(size_t) turno] = nuevo (turno);
            auto& actual = *clips[(size_t) turno];
            if (conPalabra != turno)
                consola.empezar (turno + 1, total, actual.clip);
            actual.final = ClipLote::Final::cancelado;
            consola.cancelado();
            anotar (actual);
        }
        clips.clear();
        return 128 + senalRecibida.load();
    }

    // Seconds left for the whole batch: the clip with the floor's own estimate, and the rest of the work at the
    // rate the batch has gone so far (a clip not started yet weighs the length its header gave, read a few clips
    // ahead; else the mean of those known).
    double Lote::restanteLote (double ahoraMs) const
    {
        const auto& actual = *clips[(size_t) turno];
        const double restanteClip = actual.restante (ahoraMs);
        const double transcurrido = (ahoraMs - inicioMs) / 1000.0;
        const int total = static_cast<int> (clips.size());
        if (restanteClip <= 0.0 || transcurrido < 1.0)
            return 0.0;
        if (turno == total - 1)
            return restanteClip;

        const double media = clipsConocidos > 0 ? segundosConocidos / clipsConocidos : 1.0;
        auto peso = [this, media] (int i, const ClipLote* c)
        {
            if (c != nullptr)
                return c->segundos > 0.0 ? c->segundos : media;
            const double previa = longitudesPrevias[(size_t) i];
            return previa > 0.0 ? previa : media;
        };

        double hecho = trabajoHecho, queda = 0.0;
        for (int i = turno; i < total; ++i)
        {
            const auto* c = clips[(size_t) i].get();
            const double f = c != nullptr ? juce::jlimit (0.0, 1.0, c->fraccion) : 0.0;
            hecho += f * peso (i, c);
            if (i != turno)
                queda += (1.0 - f) * peso (i, c);
        }
        if (hecho <= 0.0)
            return restanteClip;
        return restanteClip + queda * transcurrido / hecho;
    }

    // The report file is checked before any clip runs: a batch of hours must not end with nowhere to put it.
    // It may not be one of the clips.
    bool Lote::prepararInforme()
    {
        const auto& destino = informes.archivo();
        if (destino == juce::File())
            return true;
        for (const auto& a : pedido.archivos)
            if (juce::File::getCurrentWorkingDirectory().getChildFile (a) == destino)
            {
                decirError (texto ("el informe no puede escribirse sobre un clip: ", "the report can't be written over a clip: ")
                            + destino.getFullPathName());
                return false;
            }
        if (! informes.escribible() || ! informes.escribir())
        {
            decirError (texto ("no se puede escribir el informe en ", "can't write the report to ")
                        + destino.getFullPathName()
                        + (destino.isDirectory() ? texto (" (es una carpeta)", " (it is a folder)")
                           : ! destino.getParentDirectory().isDirectory() ? texto (" (la carpeta no existe)", " (the folder does not exist)")
                                                                          : texto (" (sin permiso de escritura)", " (no write permission)")));
            return false;
        }
        return true;
    }

    void Lote::anotar (const ClipLote& c)
    {
        if (informes.archivo() == juce::File())
            return;
        using F = ClipLote::Final;
        informes.anotar (c.numero, c.clip, c.final == F::listo ? "listo" : c.final == F::fallo ? "error" : "cancelado",
                         c.final == F::listo ? c.resultado : juce::File(), c.final == F::fallo ? c.mensaje : juce::String(),
                         c.final == F::listo ? c.informe : std::nullopt);
        if (! informes.escribir())
            consola.aviso (texto ("No se pudo escribir el informe en ", "Couldn't write the report to ")
                           + informes.archivo().getFullPathName());
    }
}

juce::File archivoResultadoLote (const juce::File& clip, const juce::File& carpeta, const juce::String& formato)
{
    juce::String extension = ".wav";
    if (formato == "flac")
        extension = ".flac";
    else if (formato == "original" && clip.hasFileExtension ("wav;wave;aif;aiff;flac"))
        extension = clip.getFileExtension();

    const auto destino = carpeta == juce::File() ? clip.getParentDirectory() : carpeta;
    // "(2)", "(3)"… directly after the bracket, as the main window names them; a dangling link is a taken name.
    return primerNombreLibre (destino, clip.getFileNameWithoutExtension() + " (Velora Voice)", extension);
}

int ejecutarLote (const PedidoLote& pedido)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    instalarSenales();

    std::unique_ptr<juce::FileLogger> registro (juce::FileLogger::createDefaultAppLogger (
        "", "Velora Voice Studio.log", "Velora Voice Studio " JUCE_APPLICATION_VERSION_STRING, 0x40000));
    juce::Logger::setCurrentLogger (registro.get());
    for (const auto& a : pedido.archivos)
        juce::Logger::writeToLog ("lote: archivo " + a);

    int codigo = 1;
    {
        ConsolaLote consola (::isatty (STDOUT_FILENO) == 1, escribirSalida, columnasTerminal(), escribirError,
                             pedido.callado);
        Lote lote (pedido, consola);
        codigo = lote.ejecutar();
    }

    juce::Logger::setCurrentLogger (nullptr);
    return codigo;
}
