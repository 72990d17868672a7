#include "motor/RitmoTrabajo.h"

#include <algorithm>
#include <cmath>

void RitmoTrabajo::reiniciar (double ahora)
{
    inicio = ahora;
    muestras.clear();
}

void RitmoTrabajo::progreso (double p, double ahora)
{
    if (! std::isfinite (p) || ! std::isfinite (ahora))
        return;
    p = std::clamp (p, 0.0, 1.0);
    if (! muestras.empty() && ! (p > muestras.back().second))
        return;
    muestras.emplace_back (ahora, p);

    // Memory stays bounded on a job of hours: every other one of the older half goes.
    if (muestras.size() > maximoMuestras)
    {
        std::vector<std::pair<double, double>> menos;
        menos.reserve (maximoMuestras);
        const auto mitad = muestras.size() / 2;
        for (std::size_t i = 0; i < mitad; i += 2)
            menos.push_back (muestras[i]);
        menos.insert (menos.end(), muestras.begin() + static_cast<std::ptrdiff_t> (mitad), muestras.end());
        muestras = std::move (menos);
    }
}

double RitmoTrabajo::restante (double ahora) const
{
    if (muestras.empty() || ahora - inicio < 0.5)
        return 0.0;
    const auto [tUltima, pUltima] = muestras.back();
    if (pUltima < 0.02)
        return 0.0;
    if (pUltima >= 1.0)
        return 0.0;

    // The latest sample at least a window before the last one; the first when the job is younger.
    const double ventana = std::max (1.0, 0.25 * (tUltima - inicio));
    auto desde = muestras.front();
    for (auto i = muestras.size(); i-- > 0;)
        if (muestras[i].first <= tUltima - ventana)
        {
            desde = muestras[i];
            break;
        }
    // A job younger than the window is measured from its first report: whatever came before it (an engine
    // starting, waiting for its turn) is no part of its pace.
    const double dt = tUltima - desde.first;
    const double dp = pUltima - desde.second;
    if (! (dt >= 0.25) || ! (dp > 0.0))
        return 0.0;
    const double ritmo = dp / dt;
    return std::max ((1.0 - pUltima) / ritmo - (ahora - tUltima), 0.1);
}
