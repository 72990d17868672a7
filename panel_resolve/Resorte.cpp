/*
 * Steps a damped spring towards its target until both distance and speed are negligible.
 */
#include "panel_resolve/Resorte.h"

#include <cmath>

bool Resorte::enReposo() const
{
    return std::abs (objetivo - valor) < 0.0001 && std::abs (velocidad) < 0.001;
}

bool Resorte::avanzar (double dt, bool saltar)
{
    if (enReposo())
        return false;

    if (saltar)
    {
        llegar();
        return true;
    }

    const double omega = 2.0 * 3.14159265358979323846 / periodo;
    // The speed is updated first, and the value then moves with the new speed.
    velocidad += (omega * omega * (objetivo - valor) - 2.0 * omega * velocidad) * dt;
    valor += velocidad * dt;
    return true;
}
