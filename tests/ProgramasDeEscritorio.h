#pragma once

#include "tests/Entorno.h"

#include <sys/stat.h>

// Stand-ins for the desktop programs the main window calls, in `bin`, put first on `e`'s PATH: a zenity file
// dialog that notes each call as a line in `llamadas` and answers with `rutas` (joined with the separator it
// was asked for), and an xdg-open that notes each folder it is asked to show as a line in `revelados`.
inline void ponerProgramasDeEscritorio (Entorno& e, const juce::File& bin, const juce::StringArray& rutas,
                                        const juce::File& llamadas, const juce::File& revelados)
{
    const auto guion = [] (const juce::File& f, const juce::String& texto)
    {
        f.replaceWithText ("#!/bin/sh\n" + texto, false, false, nullptr);
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    };
    guion (bin.getChildFile ("zenity"), "sep=:\nfor a in \"$@\"; do case \"$a\" in --separator=*) sep=\"${a#--separator=}\";; esac; done\n"
                                        "echo llamada >> '" + llamadas.getFullPathName() + "'\nprintf '%s' '"
                                            + rutas.joinIntoString ("'\nprintf '%s%s' \"$sep\" '") + "'\n");
    guion (bin.getChildFile ("xdg-open"), "printf '%s\\n' \"$1\" >> '" + revelados.getFullPathName() + "'\n");
    e.variables["PATH"] = bin.getFullPathName().toStdString() + ":" + e.variables["PATH"];
}
