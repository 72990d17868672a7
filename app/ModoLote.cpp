#include "app/ModoLote.h"

#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "app/ConsolaLote.h"
#include "app/InformeLote.h"
#include "archivos/MarcaResultado.h"
#include "motor/EstimacionTiempo.h"
#include "motor/FormatoResultado.h"
#include "motor/Protocolo.h"
#include "motor/Trabajo.h"
#include "archivos/EntradaMotor.h"
#include "archivos/Entrega.h"
#include "archivos/MotivoGuardado.h"
#include "archivos/NombreLibre.h"
#include "archivos/Temporal.h"
#include "pistas/DuracionAudio.h"

#include <juce_events/juce_events.h>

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

    // JUCE reports a parent folder made at the same moment by another run (another batch, another node on a
    // shared folder) as a failure; what counts is that the folder is there afterwards.
    bool crearCarpeta (const juce::File& carpeta)
    {
        for (int intento = 0; intento < 3 && ! carpeta.isDirectory(); ++intento)
            carpeta.createDirectory();
        return carpeta.isDirectory();
    }

    // A folder the batch may not write into is said as such, with its path: it is nothing the engine said.
    juce::String sinPermiso (const juce::File& carpeta)
    {
        return texto ("no hay permiso para escribir en ", "no permission to write in ") + carpeta.getFullPathName()
               + texto ("; el clip quedó como estaba. Elige otra carpeta con --salida.",
                        "; the clip was left as it was. Choose another folder with --salida.");
    }

    // Why a result could not be put into `carpeta`, from the errno of the step that failed: a folder that
    // refuses new files for want of permission is named with its path; any other cause is said as it is.
    juce::String sinGuardar (const juce::File& carpeta, int numeroError)
    {
        if (numeroError == EACCES || numeroError == EPERM)
            return sinPermiso (carpeta);
        return mensajeAlGuardar (numeroError);
    }

    // The message thread's turn: posted notifications of the jobs run here.
    void atender (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    enum class Final { listo, fallo, cancelado };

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
        Final procesar (const juce::File& clip);
        bool correr (Trabajo& t, double desde, double hasta, juce::String& mensaje);
        Final entregar (const juce::File& origen, const juce::File& clip, juce::File& resultado);
        void fallar (const juce::String& mensaje)   { consola.fallo (mensaje); mensajeFallo = mensaje; }
        bool prepararInforme();
        void anotar (int numero, const juce::File& clip, Final final);

        const PedidoLote& pedido;
        ConsolaLote& consola;
        InformeLote informes;
        juce::String mensajeFallo;              // the last clip's failure message
        juce::File resultadoClip;               // the last clip's result, once in place
        std::optional<InformeClip> informeClip; // the last clip's report
        juce::String modo, limpiador;
        double intensidad = 100.0, fondo = 0.0;
        bool remezclar = false;
        juce::File carpetaSalida;
        juce::StringArray carpetasLimpias;   // result folders already cleared of killed runs' temporaries
        double segundosAudio = 0.0;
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
            ::setenv ("VELORA_ESTUDIO_SONORIDAD", pedido.sonoridad->toRawUTF8(), 1);
        }
        if (pedido.nucleos)
            ::setenv ("VELORA_ESTUDIO_NUCLEOS", juce::String (*pedido.nucleos).toRawUTF8(), 1);
        if (! prepararInforme())
            return 2;
        limpiador = pedido.limpiador.value_or (limpiadorElegido());

        modo = pedido.modo.value_or (modoGuardado());
        intensidad = pedido.intensidad.value_or (valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0));
        fondo = pedido.fondo.value_or (valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0));
        // As the adjust screen applies values: only a background above 0, or less than the whole studio voice
        // in studio mode, needs the stems and a remix.
        remezclar = fondo > 0.0 || (modo == "estudio" && intensidad < 100.0);

        juce::Logger::writeToLog ("lote: " + juce::String (pedido.archivos.size()) + " archivos | modo: " + modo
                                  + " | limpiador: " + limpiador + " | formato: " + pedido.formato
                                  + " | intensidad " + juce::String (intensidad, 1) + " fondo " + juce::String (fondo, 1));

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
        const auto inicio = juce::Time::getMillisecondCounterHiRes();
        int listos = 0;

        auto terminarTodo = [&] (int codigo)
        {
            consola.resumen (listos, total, (juce::Time::getMillisecondCounterHiRes() - inicio) / 1000.0, segundosAudio,
                             interrumpido());
            return codigo;
        };

        if (pedido.salida.isNotEmpty())
        {
            carpetaSalida = juce::File::getCurrentWorkingDirectory().getChildFile (pedido.salida);
            if (! crearCarpeta (carpetaSalida))
            {
                std::fputs ((texto ("velora-voice-studio: no se pudo crear la carpeta ", "velora-voice-studio: couldn't create the folder ")
                             + ConsolaLote::visible (carpetaSalida.getFullPathName()) + "\n").toRawUTF8(), stderr);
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

        for (int i = 0; i < total; ++i)
        {
            const auto clip = directorio.getChildFile (archivos[i]);
            consola.empezar (i + 1, total, clip);
            mensajeFallo = {};
            resultadoClip = juce::File();
            informeClip.reset();
            const auto final = interrumpido() ? Final::cancelado : procesar (clip);
            anotar (i + 1, clip, final);
            if (final == Final::cancelado)
            {
                consola.cancelado();
                juce::Logger::writeToLog ("lote: interrumpido por la señal " + juce::String (senalRecibida.load()));
                return terminarTodo (128 + senalRecibida.load());
            }
            if (final == Final::listo)
                ++listos;
        }

        return terminarTodo (listos == total ? 0 : 1);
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

    void Lote::anotar (int numero, const juce::File& clip, Final final)
    {
        if (informes.archivo() == juce::File())
            return;
        informes.anotar (numero, clip, final == Final::listo ? "listo" : final == Final::fallo ? "error" : "cancelado",
                         final == Final::listo ? resultadoClip : juce::File(), final == Final::fallo ? mensajeFallo : juce::String(),
                         final == Final::listo ? informeClip : std::nullopt);
        if (! informes.escribir())
            consola.aviso (texto ("No se pudo escribir el informe en ", "Couldn't write the report to ")
                           + informes.archivo().getFullPathName());
    }

    // Runs one job to its end, feeding the progress line; progress maps into desde..hasta of the clip.
    bool Lote::correr (Trabajo& t, double desde, double hasta, juce::String& mensaje)
    {
        bool terminado = false, ok = false;
        double fraccion = desde;
        juce::String etapa;
        EstimacionTiempo estimacion;
        estimacion.reiniciar (juce::Time::getMillisecondCounterHiRes());

        t.alProgreso = [&] (double p)
        {
            fraccion = desde + (hasta - desde) * juce::jlimit (0.0, 1.0, p);
            estimacion.recibirProgreso (fraccion, juce::Time::getMillisecondCounterHiRes());
        };
        t.alEtapa = [&] (const juce::String& e) { etapa = traducirEtapa (e); };
        t.alFin = [&] (bool bien, const juce::String& m)
        {
            terminado = true;
            ok = bien;
            mensaje = m;
        };

        t.startThread();
        bool cancelado = false;
        while (! terminado)
        {
            atender (50);
            if (interrumpido() && ! cancelado)
            {
                t.cancelar();   // kills the engine's whole process group
                cancelado = true;
            }
            estimacion.pasoDeFotograma (0.05, juce::Time::getMillisecondCounterHiRes());
            consola.progreso (fraccion, etapa, estimacion.segundosRestantes);
        }
        *t.vivo = false;
        return ok;
    }

    Final Lote::procesar (const juce::File& clip)
    {
        // What the path names is known before anything opens it: opening a FIFO waits for ever.
        switch (tipoDeClip (clip))
        {
            case TipoClip::noExiste:
                fallar (texto ("no existe ese archivo.", "there is no such file."));
                return Final::fallo;
            case TipoClip::carpeta:
                fallar (texto ("es una carpeta, no un clip.", "it is a folder, not a clip."));
                return Final::fallo;
            case TipoClip::especial:
                fallar (texto ("no es un archivo normal (es una FIFO, un dispositivo o un socket); no se abrió.",
                               "it is not a regular file (it is a FIFO, a device or a socket); it was not opened."));
                return Final::fallo;
            case TipoClip::ilegible:
            case TipoClip::regular:
                break;
        }
        if (! juce::FileInputStream (clip).openedOk())
        {
            fallar (texto ("no se puede leer el archivo (¿permisos?); quedó como estaba.",
                           "the file can't be read (permissions?); it was left as it was."));
            return Final::fallo;
        }

        // Named for this process, so that a later run removes it should this one be killed.
        const auto trabajo = carpetaTrabajo().getChildFile (nombreCarpetaDeTrabajo());
        crearCarpeta (carpetaTrabajo());
        if (::mkdir (trabajo.getFullPathName().toRawUTF8(), 0700) != 0)
        {
            fallar (mensajeCarpetaTrabajo (trabajo.getParentDirectory(), errno));
            return Final::fallo;
        }
        struct Limpieza
        {
            juce::File carpeta;
            ~Limpieza() { carpeta.deleteRecursively (false); }
        } limpieza { trabajo };

        // The engine reads a read-only copy of the clip beside its result (a result next to its clip is
        // written as a float file by its name, so nothing above full scale is clipped before the final
        // format is chosen here). It never gets a path to the clip itself, through which it could write it.
        auto nombreCopia = clip.getFileName();
        for (auto* reservado : { "resultado.wav", "mezcla.wav", "pistas" })
            if (nombreCopia.equalsIgnoreCase (reservado))
                nombreCopia = "clip-" + nombreCopia;
        const auto entradaMotor = trabajo.getChildFile (nombreCopia);
        int errorCopia = 0;
        if (! copiarParaElMotor (clip, entradaMotor, errorCopia))
        {
            if (errorCopia == EINVAL)
                fallar (texto ("no es un archivo normal (es una FIFO, un dispositivo o un socket); no se abrió.",
                               "it is not a regular file (it is a FIFO, a device or a socket); it was not opened."));
            else if (errorCopia == EACCES || errorCopia == EPERM)
                fallar (texto ("no se puede leer el archivo (¿permisos?); quedó como estaba.",
                               "the file can't be read (permissions?); it was left as it was."));
            else
                fallar (mensajeCopiaDeTrabajo (trabajo, errorCopia));
            return Final::fallo;
        }

        const auto resultadoMotor = trabajo.getChildFile ("resultado.wav");
        const bool conPistas = remezclar && motorAdmitePistas();

        Trabajo principal (entradaMotor, resultadoMotor, modo);
        principal.limpiador = limpiador;
        if (conPistas)
            principal.carpetaPistas = trabajo.getChildFile ("pistas");

        juce::String mensaje;
        const bool ok = correr (principal, 0.0, conPistas ? 0.9 : 1.0, mensaje);
        const bool pistas = principal.pistasOk;
        if (! ok)
        {
            if (interrumpido())
                return Final::cancelado;
            fallar (mensaje);
            return Final::fallo;
        }

        auto origen = resultadoMotor;
        informeClip = principal.informe();
        if (remezclar && ! conPistas)
        {
            consola.aviso (texto ("El motor no entrega pistas: quedó el resultado completo, sin ajustar.",
                                  "The engine delivers no stems: the full result was kept, unadjusted."));
        }
        else if (conPistas && ! pistas)
        {
            consola.aviso (texto ("No se pudo aplicar el ajuste: quedó el resultado completo",
                                  "Couldn't apply the adjustment: the full result was used"));
        }
        else if (conPistas)
        {
            Trabajo mezcla (entradaMotor, trabajo.getChildFile ("mezcla.wav"), modo);
            mezcla.carpetaPistas = principal.carpetaPistas;
            mezcla.mezclar = true;
            mezcla.intensidad = intensidad;
            mezcla.fondo = fondo;
            juce::String mensajeMezcla;
            if (correr (mezcla, 0.9, 1.0, mensajeMezcla) && mezcla.salida.existsAsFile())
            {
                origen = mezcla.salida;
                informeClip = mezcla.informe();
            }
            else
            {
                if (interrumpido())
                    return Final::cancelado;
                juce::Logger::writeToLog ("la mezcla fallo (" + mensajeMezcla + "): se aplica el resultado sin ajustar");
                consola.aviso (texto ("No se pudo aplicar el ajuste: quedó el resultado completo",
                                      "Couldn't apply the adjustment: the full result was used"));
            }
        }

        juce::File resultado;
        const auto final = entregar (origen, clip, resultado);
        if (final == Final::listo)
        {
            segundosAudio += duracionArchivo (resultado);
            resultadoClip = resultado;
            const auto linea = informeClip ? textoInforme (*informeClip) : juce::String();
            juce::Logger::writeToLog ("lote: listo " + resultado.getFullPathName() + (linea.isNotEmpty() ? " | " + linea : juce::String()));
            consola.listo (resultado, linea);
        }
        return final;
    }

    // The engine's file becomes the result: checked, converted into the promised format in a temporary of
    // this run's own beside its final name, then moved there in one step that never replaces a file (a name
    // taken meanwhile, by anything, moves on to the next one).
    Final Lote::entregar (const juce::File& origen, const juce::File& clip, juce::File& resultado)
    {
        resultado = archivoResultadoLote (clip, carpetaSalida, pedido.formato);
        const auto carpeta = resultado.getParentDirectory();
        // Once per folder and run: what a killed run of this program left there.
        if (carpetasLimpias.addIfNotAlreadyThere (carpeta.getFullPathName()))
            limpiarTemporalesViejos (carpeta);

        int error = 0;
        auto temporal = Temporal::crear (carpeta, error);
        if (temporal == nullptr)
        {
            juce::Logger::writeToLog ("lote: no se pudo crear el temporal en " + carpeta.getFullPathName() + " (errno " + juce::String (error) + ")");
            fallar (sinGuardar (carpeta, error));
            return Final::fallo;
        }

        juce::String nota;
        FalloResultado fallo;
        consola.progreso (1.0, texto ("Guardando el resultado…", "Saving the result…"), -1.0);
        double ganancia = 1.0;
        const bool escrito = escribirConvertido (origen, *temporal, contenedorDeNombre (resultado), clip,
                                                 [] { return ! interrumpido(); }, &nota, &ganancia, &fallo);
        // What the engine measured on its file, moved by the gain this file needed.
        if (informeClip)
            informeClip = conGanancia (*informeClip, ganancia);
        if (! escrito)
        {
            temporal.reset();
            if (interrumpido())
                return Final::cancelado;
            juce::Logger::writeToLog ("lote: resultado no entregado: " + fallo.motivo + " (errno " + juce::String (fallo.numeroError) + ")");
            fallar (fallo.tipo == FalloResultado::Tipo::inservible ? mensajeResultadoInservible()
                                                                   : sinGuardar (carpeta, fallo.numeroError));
            return Final::fallo;
        }
        if (nota.isNotEmpty())
            consola.aviso (nota);
        // The app's mark, so that the result is known if it ever comes back as an input.
        if (marcarResultado (temporal->archivo()) == Marcado::fallo)
        {
            const int errorMarca = errno;   // the write or the flush that failed
            temporal.reset();
            fallar (sinGuardar (carpeta, errorMarca));
            return Final::fallo;
        }

        for (int intento = 0; intento < 1000; ++intento)
        {
            if (temporal->colocarSinReemplazar (resultado, error))
                return Final::listo;
            if (error != EEXIST)
                break;
            resultado = archivoResultadoLote (clip, carpetaSalida, pedido.formato);
        }

        temporal.reset();
        fallar (sinGuardar (carpeta, error));
        return Final::fallo;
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
