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

private:
    int descriptor = -1;
    int errorAlAbrir = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CandadoMotor)
};
