#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// The time left for one engine job from how fast its progress has gone lately: the slope over the last
// quarter of the time it has run (at least one second; from its first report while it is younger), so a slow
// start (an engine starting, a model loading) does not count once the job is under way, and progress that
// comes in bursts is averaged over several of them.
// Plain arithmetic on the times it is given (seconds on any steady clock); any thread, one at a time.
class RitmoTrabajo final
{
public:
    void reiniciar (double ahora);

    // A progress value (0 to 1) at `ahora`; only increases are kept.
    void progreso (double p, double ahora);

    // Seconds left at `ahora`, or 0 while there is no estimate (less than 2 % done, under half a second, or
    // reports spanning less than a quarter of a second).
    double restante (double ahora) const;

    static constexpr std::size_t maximoMuestras = 512;

private:
    double inicio = 0.0;
    std::vector<std::pair<double, double>> muestras;   // (time, progress), oldest first
};
