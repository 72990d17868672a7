#pragma once

#include "tests/EscribirWav.h"
#include "tests/Variables.h"

#include <juce_core/juce_core.h>

// An isolated user for in-process tests: HOME and the XDG folders point into a fresh temporary folder, and
// the engine and preference overrides are cleared, for the lifetime of the object.
struct Usuario
{
    Usuario()
    {
        raiz.createDirectory();
        const auto h = raiz.getFullPathName().toStdString();
        variables.poner ("HOME", h);
        variables.poner ("XDG_DATA_HOME", h + "/.local/share");
        variables.poner ("XDG_CACHE_HOME", h + "/.cache");
        variables.poner ("XDG_DATA_DIRS", h + "/sistema");
        variables.poner ("XDG_RUNTIME_DIR", h + "/run");   // a private engine lock per test
        juce::File (h + "/run").createDirectory();
        for (auto* v : { "VELORA_ESTUDIO_PYTHON", "VELORA_ESTUDIO_SCRIPT", "VELORA_ESTUDIO_MODO",
                         "VELORA_ESTUDIO_LIMPIADOR", "VELORA_ESTUDIO_AJUSTAR", "VELORA_ESTUDIO_INTENSIDAD",
                         "VELORA_ESTUDIO_FONDO", "VELORA_ESTUDIO_MODELOS", "VELORA_ESTUDIO_SONORIDAD",
                         "VELORA_ESTUDIO_NUCLEOS" })
            variables.quitar (v);
    }

    ~Usuario() { raiz.deleteRecursively(); }

    juce::File archivo (const juce::String& relativo) const { return raiz.getChildFile (relativo); }

    // Creates a file (and its folders) with the given text.
    juce::File crear (const juce::String& relativo, const juce::String& contenido = "x") const
    {
        auto f = archivo (relativo);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (contenido, false, false, nullptr);
        return f;
    }

    // Creates a small valid WAV file (and its folders): escribirWav's one-channel silence.
    juce::File crearWav (const juce::String& relativo) const
    {
        auto f = archivo (relativo);
        f.getParentDirectory().createDirectory();
        escribirWav (f);
        return f;
    }

    juce::File raiz { juce::File::createTempFile ("velora-usuario") };
    Variables variables;
};
