#pragma once

#include <juce_core/juce_core.h>

// Reading what the stand-in engines of tests/motores_prueba write down for the tests.

// The lines of an event log (motor_servidor.py's VELORA_PRUEBA_SERVIDOR_REGISTRO) about one kind of event:
// those that begin with `palabra` and a space ("arranque", "trabajo", "cancelar", "fin").
inline juce::StringArray eventosDe (const juce::File& registro, const char* palabra)
{
    juce::StringArray r;
    for (const auto& l : juce::StringArray::fromLines (registro.loadFileAsString()))
        if (l.startsWith (juce::String (palabra) + " "))
            r.add (l);
    return r;
}

// The command lines an engine was started with, oldest first (motor_ajuste.py appends each run's argv as one
// JSON line to VELORA_PRUEBA_ARGUMENTOS). Every non-empty line is one start; one that is not a JSON list
// counts as an empty command line.
inline juce::Array<juce::StringArray> lineasDeMando (const juce::File& argumentos)
{
    juce::Array<juce::StringArray> r;
    for (const auto& linea : juce::StringArray::fromLines (argumentos.loadFileAsString()))
    {
        if (linea.isEmpty())
            continue;
        juce::StringArray a;
        const auto valor = juce::JSON::parse (linea);
        if (auto* lista = valor.getArray())
            for (const auto& v : *lista)
                a.add (v.toString());
        r.add (a);
    }
    return r;
}
