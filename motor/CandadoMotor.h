#pragma once

#include <juce_core/juce_core.h>

// The per-user lock that lets only one clip engine run at a time across every running instance: an flock() on
// the file "VeloraVozEstudio.motor" in $XDG_RUNTIME_DIR (when it is an absolute, existing folder), else in the
// work folder of the per-user cache. It fails closed: when the file cannot be opened or locked, the lock is not
// held. Each object opens its own descriptor, so two objects of one process exclude each other as well.
// The lock goes with the descriptor, so it is also released if the process dies. Used by one thread at a time.
class CandadoMotor final
{
public:
    CandadoMotor() = default;
    ~CandadoMotor()     { salir(); }

    // Tries to take the lock for up to `esperaMs` milliseconds (polled every 10 ms). True when held.
    bool entrar (int esperaMs);
    void salir();
    bool tomado() const noexcept    { return descriptor >= 0; }

    // After entrar() failed: 0 when another holder had the lock (waiting makes sense), else the errno of
    // opening or locking the file (a folder or a link where the file should be, a folder that cannot be
    // written): no wait would ever get the lock.
    int error() const noexcept      { return errorAlAbrir; }

    static juce::File archivo();    // where the lock lives for this user

    // What the user is told when the lock cannot be used (error() not 0): the path and the cause.
    static juce::String textoDeError (int numeroError, bool espanol);
    static juce::String textoDeError (int numeroError);

    // Whether another running instance waits for the lock and has waited longer than `espera` (any waiting
    // instance when `espera` is not announced). A holder that could go on (a batch between two clips, a
    // serving engine before its next job) lets such an instance go first. Markers of instances that are gone
    // are removed here.
    class Espera;
    static bool otroEspera (const Espera& espera);

    // Whether another running instance has waited since before `momento` (microseconds since 1970).
    static bool otroEsperaDesdeAntes (juce::int64 momento);

private:
    int descriptor = -1;
    int errorAlAbrir = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CandadoMotor)
};

// An instance that waits for the lock says so with a marker file beside it,
// "VeloraVozEstudio.motor.espera.<microseconds since 1970>.<pid>", from anunciar() until retirar() (or the
// object's end). The time orders the waiting instances: the one that has waited longest goes first.
class CandadoMotor::Espera final
{
public:
    Espera() = default;
    ~Espera()   { retirar(); }

    void anunciar();            // once; later calls keep the first time
    void retirar();
    bool anunciada() const noexcept     { return marca != juce::File(); }
    juce::int64 momento() const noexcept { return desde; }

private:
    juce::File marca;
    juce::int64 desde = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Espera)
};
