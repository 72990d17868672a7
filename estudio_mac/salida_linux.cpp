#include "estudio_mac/Salida.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

// The Linux output goes through JUCE's audio device classes: a running JACK server when there is one (its
// own ports, at the server's rate), otherwise ALSA's default device. The device is opened and closed on the
// stream's own worker thread, never on the message thread, which a caller may keep blocked while it waits.
namespace estudio_mac
{
    namespace
    {
        // An open that has not ended by then (a device or server that never answers) counts as failed.
        constexpr juce::uint32 limiteAperturaMs = 10000;

        // Opening and closing devices of several streams at once, from their own workers, is not something
        // the sound servers' client libraries handle well: one device operation at a time in the process.
        // Only the workers take it; the audio and message threads never do.
        std::mutex& unaOperacionDeDispositivo()
        {
            static std::mutex m;
            return m;
        }
    }

    //==============================================================================
    // A serial worker: tasks run one after another on one thread. Its queue lives in a shared state so that
    // the worker may outlive the Cola when the last reference to the stream happens to go on the worker.
    struct Salida::Cola
    {
        struct Estado
        {
            std::mutex mutex;
            std::condition_variable aviso;
            std::deque<std::function<void()>> tareas;
            bool fin = false;
        };

        Cola()
            : estado (std::make_shared<Estado>()),
              hilo ([e = estado] { trabajar (*e); })
        {
        }

        ~Cola()
        {
            {
                const std::lock_guard<std::mutex> cierre (estado->mutex);
                estado->fin = true;
                estado->aviso.notify_one();
            }

            if (hilo.get_id() == std::this_thread::get_id())
                hilo.detach();
            else
                hilo.join();
        }

        // Notifies under the lock: once the task runs it may release the stream, and with it this queue,
        // which must not happen while the notifying call is still inside the condition variable.
        void poner (std::function<void()> tarea)
        {
            const std::lock_guard<std::mutex> cierre (estado->mutex);
            estado->tareas.push_back (std::move (tarea));
            estado->aviso.notify_one();
        }

        static void trabajar (Estado& e)
        {
            pthread_setname_np (pthread_self(), "velora-salida");

            for (;;)
            {
                std::function<void()> tarea;
                {
                    std::unique_lock<std::mutex> cierre (e.mutex);
                    e.aviso.wait (cierre, [&e] { return e.fin || ! e.tareas.empty(); });
                    if (e.tareas.empty())
                        return;
                    tarea = std::move (e.tareas.front());
                    e.tareas.pop_front();
                }
                tarea();
            }
        }

        std::shared_ptr<Estado> estado;
        std::thread hilo;
    };

    //==============================================================================
    // The open device. The stream's render function produces 2 channels at the stream's rate; when the
    // device runs at another rate, a Lagrange interpolator per channel converts, fed from a small queue of
    // rendered frames. Every buffer is sized when the device starts, never in the callback.
    struct Salida::Unidad final : juce::AudioIODeviceCallback
    {
        explicit Unidad (Salida& s) : salida (s) {}

        ~Unidad() override
        {
            cerrar();
        }

        bool abrir()
        {
            gestor.getAvailableDeviceTypes();   // creates and scans the device types

            for (const auto* nombreTipo : { "JACK", "ALSA" })
            {
                juce::AudioIODeviceType* tipo = nullptr;
                for (auto* t : gestor.getAvailableDeviceTypes())
                    if (t->getTypeName() == nombreTipo)
                        tipo = t;

                // The JACK type lists a device only while a server runs.
                if (tipo == nullptr || tipo->getDeviceNames (false).isEmpty())
                    continue;

                gestor.setCurrentAudioDeviceType (nombreTipo, false);

                auto ajuste = gestor.getAudioDeviceSetup();
                ajuste.outputDeviceName = tipo->getDeviceNames (false)[tipo->getDefaultDeviceIndex (false)];
                ajuste.inputDeviceName = {};
                ajuste.useDefaultInputChannels = false;
                ajuste.inputChannels.clear();
                ajuste.useDefaultOutputChannels = true;
                ajuste.sampleRate = salida.frecuencia;
                ajuste.bufferSize = 512;

                const auto error = gestor.setAudioDeviceSetup (ajuste, false);
                auto* dispositivo = gestor.getCurrentAudioDevice();

                if (error.isEmpty() && dispositivo != nullptr && dispositivo->isOpen()
                    && dispositivo->getActiveOutputChannels().countNumberOfSetBits() > 0)
                {
                    gestor.addAudioCallback (this);
                    if (dispositivo->isPlaying())
                    {
                        juce::Logger::writeToLog ("salida: " + juce::String (nombreTipo) + " \"" + dispositivo->getName()
                                                  + "\" " + juce::String (dispositivo->getCurrentSampleRate(), 0) + " Hz, "
                                                  + juce::String (dispositivo->getCurrentBufferSizeSamples()) + " muestras por bloque"
                                                  + (convertir ? ", convertida desde " + juce::String (salida.frecuencia, 0) + " Hz" : ""));
                        return true;
                    }
                    gestor.removeAudioCallback (this);
                }

                juce::Logger::writeToLog ("salida: " + juce::String (nombreTipo) + " no se pudo abrir"
                                          + (error.isNotEmpty() ? ": " + error.replaceCharacters ("\r\n", "  ") : juce::String()));
                gestor.closeAudioDevice();
            }

            juce::Logger::writeToLog ("salida: ninguna disponible");
            return false;
        }

        // Returns once the device has stopped calling this object.
        void cerrar()
        {
            gestor.removeAudioCallback (this);
            gestor.closeAudioDevice();
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* dispositivo) override
        {
            const auto frecuenciaDispositivo = dispositivo->getCurrentSampleRate();
            razon = frecuenciaDispositivo > 0.0 ? salida.frecuencia / frecuenciaDispositivo : 1.0;
            convertir = std::abs (razon - 1.0) > 1.0e-9;

            bloqueMaximo = juce::jmax (dispositivo->getCurrentBufferSizeSamples(), 256);
            mezcla.setSize (2, bloqueMaximo);
            entrada.setSize (2, static_cast<int> (std::ceil (bloqueMaximo * razon)) + margenEntrada + 1);
            entrada.clear();
            pendientes = 0;
            for (auto& i : interpoladores)
                i.reset();
        }

        void audioDeviceStopped() override {}

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* salidas, int numSalidas,
                                               int frames, const juce::AudioIODeviceCallbackContext&) override
        {
            if (numSalidas <= 0 || frames <= 0)
                return;

            if (! salida.render)
            {
                for (int c = 0; c < numSalidas; ++c)
                    if (salidas[c] != nullptr)
                        juce::FloatVectorOperations::clear (salidas[c], frames);
                return;
            }

            for (int hecho = 0; hecho < frames;)
            {
                const int trozo = juce::jmin (frames - hecho, bloqueMaximo);
                float* estereo[2] = { mezcla.getWritePointer (0), mezcla.getWritePointer (1) };

                if (convertir)
                    convertirBloque (estereo, trozo);
                else
                    salida.render (estereo, 2, trozo);

                if (numSalidas == 1)
                {
                    if (auto* d = salidas[0])
                    {
                        juce::FloatVectorOperations::copyWithMultiply (d + hecho, estereo[0], 0.5f, trozo);
                        juce::FloatVectorOperations::addWithMultiply (d + hecho, estereo[1], 0.5f, trozo);
                    }
                }
                else
                {
                    for (int c = 0; c < numSalidas; ++c)
                    {
                        if (auto* d = salidas[c])
                        {
                            if (c < 2)
                                juce::FloatVectorOperations::copy (d + hecho, estereo[c], trozo);
                            else
                                juce::FloatVectorOperations::clear (d + hecho, trozo);
                        }
                    }
                }

                hecho += trozo;
            }
        }

        // Produces `trozo` frames at the device's rate from frames rendered at the stream's rate.
        void convertirBloque (float* const* destino, int trozo)
        {
            const int necesarias = static_cast<int> (std::ceil (trozo * razon)) + margenEntrada;
            if (pendientes < necesarias)
            {
                float* finales[2] = { entrada.getWritePointer (0, pendientes), entrada.getWritePointer (1, pendientes) };
                salida.render (finales, 2, necesarias - pendientes);
                pendientes = necesarias;
            }

            int usadas = 0;
            for (int c = 0; c < 2; ++c)
                usadas = interpoladores[static_cast<size_t> (c)].process (razon, entrada.getReadPointer (c), destino[c], trozo);

            usadas = juce::jlimit (0, pendientes, usadas);
            const int quedan = pendientes - usadas;
            for (int c = 0; c < 2; ++c)
                std::memmove (entrada.getWritePointer (c), entrada.getReadPointer (c) + usadas,
                              static_cast<size_t> (quedan) * sizeof (float));
            pendientes = quedan;
        }

        static constexpr int margenEntrada = 5;

        Salida& salida;
        juce::AudioDeviceManager gestor;

        double razon = 1.0;             // stream frames per device frame
        bool convertir = false;
        int bloqueMaximo = 256;
        juce::AudioBuffer<float> mezcla;    // one device block at the device's rate
        juce::AudioBuffer<float> entrada;   // rendered frames not yet converted
        int pendientes = 0;
        std::array<juce::LagrangeInterpolator, 2> interpoladores;
    };

    //==============================================================================
    Salida::Salida (double frecuenciaStream, FuncionRender funcion)
        : frecuencia (frecuenciaStream),
          render (std::move (funcion)),
          cola (std::make_unique<Cola>()),
          inicioMs (juce::Time::getMillisecondCounter())
    {
    }

    Salida::~Salida() = default;

    std::shared_ptr<Salida> abrirSalida (double frecuencia, FuncionRender render)
    {
        auto salida = std::make_shared<Salida> (frecuencia, std::move (render));

        salida->cola->poner ([s = salida]
        {
            const std::lock_guard<std::mutex> turno (unaOperacionDeDispositivo());
            auto unidad = std::make_unique<Salida::Unidad> (*s);
            const bool abierta = s->frecuencia > 0.0 && unidad->abrir();

            int abriendo = 0;
            if (abierta && s->estado.compare_exchange_strong (abriendo, 1))
            {
                s->unidad = std::move (unidad);
                return;
            }

            // Failed, or it took so long that the stream was already reported failed: nothing keeps playing.
            unidad.reset();
            abriendo = 0;
            s->estado.compare_exchange_strong (abriendo, -1);
        });

        return salida;
    }

    int estadoSalida (const Salida& salida)
    {
        int valor = salida.estado.load();
        if (valor == 0 && juce::Time::getMillisecondCounter() - salida.inicioMs > limiteAperturaMs)
        {
            salida.estado.compare_exchange_strong (valor, -1);
            valor = salida.estado.load();
        }
        return valor;
    }

    void cerrarSalida (std::shared_ptr<Salida> salida)
    {
        if (salida == nullptr)
            return;

        auto* cola = salida->cola.get();
        cola->poner ([s = std::move (salida)]() mutable
        {
            {
                const std::lock_guard<std::mutex> turno (unaOperacionDeDispositivo());
                s->unidad.reset();  // stops the device: no callback runs after this
            }
            s->render = nullptr;    // releases what the render function holds (the mixer)

            // The last reference goes on another thread, so the worker is never released from itself.
            std::thread ([ultima = std::move (s)]() mutable { ultima.reset(); }).detach();
        });
    }
}
