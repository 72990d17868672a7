#include "motor/RitmoTrabajo.h"

#include <gtest/gtest.h>

#include <cmath>

// The time-left arithmetic on given times: a job of T seconds whose progress is p(t).
namespace
{
    struct Caso
    {
        const char* nombre;
        double total;                               // seconds the job takes
        std::function<double (double)> progreso;    // progress at time t (0..total)
        double paso;                                // seconds between reports
    };

    // Worst relative error of the estimate over reports from `desde` (a fraction of the job) to 90 %.
    double peorError (const Caso& c, double desde)
    {
        RitmoTrabajo r;
        r.reiniciar (100.0);
        double peor = 0.0;
        for (double t = c.paso; t < c.total; t += c.paso)
        {
            const double p = c.progreso (t);
            r.progreso (p, 100.0 + t);
            if (p < desde || p > 0.9)
                continue;
            const double real = c.total - t;
            const double estimado = r.restante (100.0 + t);
            peor = std::max (peor, std::abs (estimado - real) / real);
        }
        return peor;
    }
}

TEST (RitmoTrabajo, CercaDelTiempoRealTrasUnDecimo)
{
    const Caso casos[] = {
        { "lineal", 60.0, [] (double t) { return t / 60.0; }, 0.5 },
        { "lineal largo", 3600.0, [] (double t) { return t / 3600.0; }, 2.0 },
        // 3 s of loading with no report, then steady: the start stops counting.
        { "arranque lento", 33.0, [] (double t) { return t < 3.0 ? 0.0 : (t - 3.0) / 30.0; }, 0.25 },
        // Reports in bursts: a block of 5 % every 3 s.
        { "a rafagas", 60.0, [] (double t) { return std::floor (t / 3.0) * 0.05; }, 0.1 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        EXPECT_LT (peorError (c, 0.1), 0.15);
    }
}

TEST (RitmoTrabajo, SinEstimacionAlPrincipioYAlFinal)
{
    RitmoTrabajo r;
    r.reiniciar (0.0);
    EXPECT_EQ (r.restante (5.0), 0.0) << "nothing reported";
    r.progreso (0.01, 1.0);
    r.progreso (0.015, 2.0);
    EXPECT_EQ (r.restante (2.0), 0.0) << "under 2 %";
    r.progreso (0.5, 3.0);
    r.progreso (0.4, 4.0);   // going back is ignored
    EXPECT_GT (r.restante (3.0), 0.0);
    r.progreso (std::nan (""), 4.0);
    r.progreso (1.0, 5.0);
    EXPECT_EQ (r.restante (5.0), 0.0) << "done";

    // Hours of reports keep a bounded history and a sound estimate.
    RitmoTrabajo largo;
    largo.reiniciar (0.0);
    for (int i = 1; i < 100000; ++i)
        largo.progreso (i / 100000.0, i * 0.1);
    EXPECT_NEAR (largo.restante (99999 * 0.1), 0.1, 0.05);
}
