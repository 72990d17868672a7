#include "espectro/AnalisisEspectro.h"

#include <fftw3.h>

#include <array>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

namespace espectro
{
    const std::vector<float>& ventanaHann()
    {
        // Never destroyed: a reading thread may still run while the process exits.
        static const std::vector<float>& ventana = *[]
        {
            auto* w = new std::vector<float> ((size_t) puntos);
            for (size_t i = 0; i < w->size(); ++i)
                (*w)[i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (puntos - 1)));
            return w;
        }();
        return ventana;
    }

    std::vector<double> bordesBandas (double frecuencia)
    {
        const double fmax = std::min (0.95 * frecuencia / 2.0, 11000.0);
        const double razon = fmax / 55.0;
        std::vector<double> bordes ((size_t) bandas + 1);
        for (size_t k = 0; k < bordes.size(); ++k)
            bordes[k] = 55.0 * std::pow (razon, (double) k / bandas) * puntos / frecuencia;
        return bordes;
    }

    namespace
    {
        // FFTW's planner is not thread-safe, its executor is: one plan, made once under a lock, is shared by
        // every analysis, each with its own arrays (fftwf_malloc gives them the alignment the plan expects).
        // The plan is never destroyed, so a reading thread still running at exit cannot find it gone.
        fftwf_plan planCompartido()
        {
            static std::mutex candado;
            static fftwf_plan plan = nullptr;
            const std::lock_guard<std::mutex> cerrado (candado);
            if (plan == nullptr)
            {
                auto* entrada = static_cast<float*> (fftwf_malloc (sizeof (float) * puntos));
                auto* salida = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * casillas));
                plan = fftwf_plan_dft_r2c_1d (puntos, entrada, salida, FFTW_ESTIMATE);
                fftwf_free (entrada);
                fftwf_free (salida);
            }
            return plan;
        }
    }

    Transformada::Transformada()
        : muestras (static_cast<float*> (fftwf_malloc (sizeof (float) * puntos))),
          espectroComplejo (fftwf_malloc (sizeof (fftwf_complex) * casillas))
    {
        std::fill (muestras, muestras + puntos, 0.0f);
        plan = planCompartido();
    }

    Transformada::~Transformada()
    {
        fftwf_free (muestras);
        fftwf_free (espectroComplejo);
    }

    void Transformada::calcular (double* potencia, int cuantas)
    {
        auto* x = static_cast<fftwf_complex*> (espectroComplejo);
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plan), muestras, x);
        for (int k = 0; k < std::min (cuantas, casillas); ++k)
        {
            const double re = x[k][0], im = x[k][1];
            potencia[k] = re * re + im * im;
        }
    }

    namespace
    {
        using juce::int64;

        // Power of one band from the accumulated bins: the loudest whole bin inside it, or, for a band
        // narrower than a bin, the accumulator interpolated at its middle.
        double potenciaBanda (const double* acumulado, double bajo, double alto)
        {
            const double primero = std::ceil (bajo), ultimo = std::floor (alto);
            if (ultimo < primero)
            {
                const double x = 0.5 * (bajo + alto);
                const int i = juce::jlimit (0, casillas - 2, (int) std::floor (x));
                const double t = juce::jlimit (0.0, 1.0, x - i);
                return acumulado[i] + t * (acumulado[i + 1] - acumulado[i]);
            }
            if (primero > casillas - 1)
                return 0.0;
            const int desde = (int) primero, hasta = std::min ((int) ultimo, casillas - 1);
            double mayor = acumulado[desde];
            for (int k = desde + 1; k <= hasta; ++k)
                mayor = std::max (mayor, acumulado[k]);
            return mayor;
        }

        // Decibels with the -200 dB floor. A NaN power (from non-finite samples) sits at the floor and an
        // infinite one at a finite ceiling, so the picture stays within 0..1 whatever the file holds.
        double decibelios (double potencia)
        {
            if (! (potencia > 1.0e-20))
                return -200.0;
            return 10.0 * std::log10 (std::min (potencia, 1.0e300));
        }

        // The windows of one analysis: read through the clip's source, then transformed. The last few
        // windows are kept by start frame, because short clips make neighbouring frames look at the same
        // windows and reading and transforming them again would give the same power.
        class Ventanas
        {
        public:
            // Only the first `usadasIn` bins are computed: the bands never look above them.
            Ventanas (FuenteVentanas& fuenteIn, int usadasIn)
                : fuente (fuenteIn), usadas (usadasIn)
            {
                for (auto& r : recientes)
                    r.potencia.resize ((size_t) casillas);
            }

            // Power of the window starting at frame p, or null when it could not be read.
            const double* potencia (int64 p, int64 total)
            {
                for (auto& r : recientes)
                    if (r.inicio == p)
                        return r.valida ? r.potencia.data() : nullptr;

                auto& r = recientes[siguiente];
                siguiente = (siguiente + 1) % recientes.size();
                r.inicio = p;
                r.valida = leer (p, total, r.potencia.data());
                return r.valida ? r.potencia.data() : nullptr;
            }

        private:
            bool leer (int64 p, int64 total, double* destino)
            {
                const int cuantas = (int) std::min<int64> (total - p, puntos);
                if (cuantas <= 0 || ! fuente.leer (p, cuantas, transformada.entrada()))
                    return false;
                transformada.calcular (destino, usadas);
                return true;
            }

            struct Reciente
            {
                int64 inicio = -1;
                bool valida = false;
                std::vector<double> potencia;
            };

            FuenteVentanas& fuente;
            const int usadas;
            Transformada transformada;
            std::array<Reciente, 4> recientes;
            size_t siguiente = 0;
        };
    }

    bool conDosMitades (juce::int64 total, double frecuencia, int columnas)
    {
        return 6 * (int64) columnas >= 240 && total >= 60 * (int64) frecuencia;
    }

    std::vector<float> analizar (FuenteVentanas& primera, FuenteVentanas* segunda, juce::int64 total,
                                 double frecuencia, int columnas)
    {
        // Far beyond anything the panel asks for; keeps 6 * n * 160 well inside memory and int range.
        if (columnas < 1 || columnas > 100000 || total <= 0)
            return {};

        const int64 fotogramas = 6 * (int64) columnas;
        const auto bordes = bordesBandas (frecuencia);

        // The highest bin any band reads: its top edge's, plus the next one for a band narrower than a bin.
        const int usadas = std::min (casillas, (int) std::floor (bordes[(size_t) bandas]) + 2);
        std::vector<float> decibels ((size_t) (fotogramas * bandas));

        // Frames [desde, hasta) through one source; returns the loudest band value seen.
        const auto analizarTramo = [&] (FuenteVentanas& fuente, int64 desde, int64 hasta)
        {
            Ventanas ventanas (fuente, usadas);
            std::vector<double> acumulado ((size_t) casillas);
            double mayorTramo = -200.0;

            for (int64 f = desde; f < hasta; ++f)
            {
                const int64 inicio = f * total / fotogramas;
                const int64 largo = std::max<int64> ((f + 1) * total / fotogramas - inicio, 1);
                const int64 salto = std::max<int64> (largo / 3, 1024);
                const int64 centro = inicio + largo / 2;

                std::fill (acumulado.begin(), acumulado.end(), 0.0);
                for (int64 k = -1; k <= 1; ++k)
                {
                    const int64 p = centro + k * salto < puntos / 2
                                        ? 0
                                        : std::min (centro - puntos / 2 + k * salto, std::max<int64> (total - puntos, 0));
                    if (const double* potencia = ventanas.potencia (p, total))
                        for (size_t i = 0; i < (size_t) usadas; ++i)
                            acumulado[i] += potencia[i];
                }

                // Each window counts a third. The division waits until the band values: a band is a maximum or a
                // linear interpolation of bins, so scaling it afterwards gives the same power with 160 divisions
                // per frame instead of 6147.
                float* fila = decibels.data() + f * bandas;
                for (size_t b = 0; b < (size_t) bandas; ++b)
                {
                    const double db = decibelios (potenciaBanda (acumulado.data(), bordes[b], bordes[b + 1]) / 3.0);
                    fila[b] = (float) db;
                    mayorTramo = std::max (mayorTramo, db);
                }
            }
            return mayorTramo;
        };

        // The two halves at once, each through a source of its own (readers are not shared between threads).
        double mayor = -200.0;
        std::thread otra;
        const int64 mitad = fotogramas / 2;
        double mayorSegunda = -200.0;
        if (segunda != nullptr)
        {
            try
            {
                otra = std::thread ([&] { mayorSegunda = analizarTramo (*segunda, mitad, fotogramas); });
            }
            catch (const std::system_error&) {}   // no thread to be had: one pass does it all
        }

        if (otra.joinable())
        {
            const double mayorPrimera = analizarTramo (primera, 0, mitad);
            otra.join();
            mayor = std::max (mayorPrimera, mayorSegunda);
        }
        else
        {
            mayor = analizarTramo (primera, 0, fotogramas);
        }

        // Nothing above the floor means silence: every band is at the floor, so the picture is dark (a floor
        // "64 dB below the loudest" would otherwise be the loudest itself and light everything up).
        std::vector<float> valores ((size_t) (fotogramas * bandas), 0.0f);
        if (mayor <= -200.0)
            return valores;

        for (int64 f = 0; f < fotogramas; ++f)
        {
            const float* anterior = decibels.data() + std::max<int64> (f - 1, 0) * bandas;
            const float* actual = decibels.data() + f * bandas;
            const float* posterior = decibels.data() + std::min (f + 1, fotogramas - 1) * bandas;
            float* salida = valores.data() + f * bandas;
            for (size_t b = 0; b < (size_t) bandas; ++b)
            {
                const double suave = 0.5 * actual[b] + 0.25 * anterior[b] + 0.25 * posterior[b];
                const double x = (suave - mayor + 64.0) / 64.0;
                salida[b] = x < 0.0 ? 0.0f : (float) std::pow (std::min (x, 1.0), 1.45);
            }
        }
        return valores;
    }
}
