#pragma once

#include <array>
#include <cstddef>

// The Resolve panel's steady progress figure and time-left estimate for one job, kept apart from any
// component so it can be driven and checked on its own. Message thread only. Times are milliseconds of the
// high-resolution counter (juce::Time::getMillisecondCounterHiRes), passed in by the caller.
struct EstimacionTiempo
{
    struct Muestra
    {
        double t = 0.0;     // seconds since inicioMs
        double p = 0.0;     // progress 0 to 1
    };

    static constexpr std::size_t maximoMuestras = 6;

    // A fresh estimate for a job started at `ahoraMs`.
    void reiniciar (double ahoraMs);

    // A progress value from the job. Only increases are kept; the oldest of more than six samples goes.
    // The owner ends its own waiting state first (see finDeEspera).
    void recibirProgreso (double p, double ahoraMs);

    // The wait for another clip's engine is over: the creep starts from now, not from the job's start.
    void finDeEspera (double ahoraMs);

    // A new step: the rate is measured afresh within it.
    void vaciarHistorial()      { numeroMuestras = 0; }

    // One display frame of `dt` seconds (the owner limits dt to 0..0.05 and skips frames with dt 0).
    void pasoDeFotograma (double dt, double ahoraMs);

    std::size_t muestras() const                    { return numeroMuestras; }
    const Muestra& muestra (std::size_t i) const    { return historialProgreso[i]; }   // 0 is the oldest

    double inicioMs = 0.0;
    std::array<Muestra, maximoMuestras> historialProgreso {};
    std::size_t numeroMuestras = 0;
    double ultimoProgreso = 0.0;
    double ultimoProgresoSeg = 0.0;
    double segundosRestantes = 0.0;     // 0 or less: no estimate yet
    double objetivo = 0.0;              // the target the shown figure moves towards

private:
    double segundosDesdeInicio (double ahoraMs) const   { return (ahoraMs - inicioMs) / 1000.0; }
};
