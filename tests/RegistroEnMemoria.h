#pragma once

#include <juce_core/juce_core.h>

// A logger that keeps every line in memory, for tests that check what the program logs. Lines may come
// from any thread (engine jobs log from theirs).
struct RegistroEnMemoria : juce::Logger
{
    void logMessage (const juce::String& m) override
    {
        const juce::ScopedLock l (candado);
        lineas.add (m);
    }

    int contar (const juce::String& prefijo) const
    {
        const juce::ScopedLock l (candado);
        int n = 0;
        for (const auto& linea : lineas)
            n += linea.startsWith (prefijo) ? 1 : 0;
        return n;
    }

    juce::StringArray copia() const
    {
        const juce::ScopedLock l (candado);
        return lineas;
    }

    juce::CriticalSection candado;
    juce::StringArray lineas;
};

// The same, installed as the process's logger for its lifetime.
struct RegistroInstalado final : RegistroEnMemoria
{
    RegistroInstalado()            { juce::Logger::setCurrentLogger (this); }
    ~RegistroInstalado() override  { juce::Logger::setCurrentLogger (nullptr); }
};
