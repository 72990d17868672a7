#pragma once

// A critically damped spring: `valor` follows `objetivo` without overshoot in about `periodo` seconds.
// The Resolve panel animates its appearance, progress, result reveal and success mark with four of them.
struct Resorte
{
    double valor = 0.0;
    double velocidad = 0.0;
    double objetivo = 0.0;
    double periodo = 0.5;   // seconds

    bool enReposo() const;

    // Advances by `dt` seconds; with `saltar` the value jumps to its target instead (reduced motion).
    // A spring at rest is left alone. Returns whether the value or speed changed.
    bool avanzar (double dt, bool saltar);

    // Puts the spring at its target at once.
    void llegar() { valor = objetivo; velocidad = 0.0; }
};
