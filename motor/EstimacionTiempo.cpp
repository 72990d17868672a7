/*
 * Turns irregular progress reports into a bar target that never moves back and a smoothed
 * countdown. recibirProgreso() stores samples, and pasoDeFotograma() extrapolates from them on
 * each frame.
 */
#include "motor/EstimacionTiempo.h"

#include <algorithm>

void EstimacionTiempo::reiniciar (double ahoraMs)
{
    *this = EstimacionTiempo();
    // Set after the reset, which would otherwise wipe it.
    inicioMs = ahoraMs;
}

void EstimacionTiempo::recibirProgreso (double p, double ahoraMs)
{
    // Written as a negation so that NaN is rejected along with repeated or falling values.
    if (! (p > ultimoProgreso + 0.000001))
        return;

    const double t = segundosDesdeInicio (ahoraMs);

    if (numeroMuestras == maximoMuestras)
    {
        std::move (historialProgreso.begin() + 1, historialProgreso.end(), historialProgreso.begin());
        --numeroMuestras;
    }
    historialProgreso[numeroMuestras++] = { t, p };

    ultimoProgreso = p;
    ultimoProgresoSeg = t;
}

void EstimacionTiempo::finDeEspera (double ahoraMs)
{
    // Restarts extrapolation from now, so the wait does not count as progress.
    ultimoProgresoSeg = segundosDesdeInicio (ahoraMs);
}

void EstimacionTiempo::pasoDeFotograma (double dt, double ahoraMs)
{
    const double t = segundosDesdeInicio (ahoraMs);

    double ritmo = 0.0;
    bool ritmoUtil = false;
    double avance = 0.003 * (t - ultimoProgresoSeg);   // a slow creep while there is no usable rate

    if (numeroMuestras >= 2)
    {
        const auto& viejo = historialProgreso[0];
        const auto& nuevo = historialProgreso[numeroMuestras - 1];
        // From 0.10 at 10 s to 0.30 at 20 s gives 0.02 per second.
        ritmo = (nuevo.p - viejo.p) / std::max (nuevo.t - viejo.t, 0.5);
        if (ritmo > 0.0)
        {
            avance = ritmo * (t - ultimoProgresoSeg);
            ritmoUtil = true;
        }
    }

    const double candidato = std::min ({ ultimoProgreso + avance, ultimoProgreso + 0.1, 0.985 });
    objetivo = std::max (objetivo, candidato);

    if (segundosRestantes > 0.0)
        segundosRestantes = std::max (segundosRestantes - dt, 1.0);

    if (ritmoUtil && numeroMuestras >= 3)
    {
        // At 0.4 and 0.02 per second, 30 s remain.
        const double estimacion = (1.0 - objetivo) / ritmo;
        if (segundosRestantes <= 0.0)
            segundosRestantes = estimacion;
        else
            segundosRestantes += std::clamp (0.8 * dt, 0.0, 1.0) * (estimacion - segundosRestantes);
    }
}
