/*
 * Builds a shell script that starts the running executable and keeps the copies on disk up to
 * date. refrescarLanzador makes the text once, compares it with what each launcher file holds,
 * writes only when they differ, and sets the execute bits either way.
 */
#include "panel_principal/Lanzador.h"
#include "ajustes/Instalacion.h"

#include <sys/stat.h>

namespace
{
    // Adds execute permission for owner, group and others, keeping the other mode bits.
    bool hacerEjecutable (const juce::File& archivo)
    {
        struct stat estado {};
        const auto ruta = archivo.getFullPathName().toRawUTF8();
        if (::stat (ruta, &estado) != 0)
            return false;
        // The mask keeps the permission bits and drops the file type, so 0644 becomes 0755.
        return ::chmod (ruta, (estado.st_mode & 07777) | S_IXUSR | S_IXGRP | S_IXOTH) == 0;
    }

    bool escribir (const juce::File& archivo, const juce::String& contenido)
    {
        // LF line ends: the text is written exactly as built.
        return archivo.replaceWithText (contenido, false, false, nullptr);
    }
}

juce::String escaparParaComillas (const juce::String& ruta)
{
    // Backslashes go first: if they went last, the one added before a $ would be doubled, and the
    // shell would expand the variable after it.
    return ruta.replace ("\\", "\\\\")
               .replace ("\"", "\\\"")
               .replace ("$", "\\$")
               .replace ("`", "\\`");
}

juce::String textoLanzador (const juce::String& ejecutable)
{
    return juce::String::fromUTF8 ("#!/bin/sh\n"
                                   "# Lanzador de Velora Voice Studio para DaVinci Resolve "
                                   "(External Audio Process, Type: Command Line).\n"
                                   "exec \"")
         + escaparParaComillas (ejecutable)
         + "\" \"$@\" </dev/null 2>/dev/null\n";
}

bool refrescarLanzador()
{
    const auto ejecutable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto contenido = textoLanzador (ejecutable.getFullPathName());

    carpetaDatos().createDirectory();

    const auto antiguo = lanzadorAntiguo();
    // The older launcher is refreshed only if it already exists, and its outcome does not reach
    // the return value.
    if (antiguo.existsAsFile())
    {
        if (antiguo.loadFileAsString() != contenido)
        {
            if (escribir (antiguo, contenido))
                hacerEjecutable (antiguo);
        }
        else
        {
            hacerEjecutable (antiguo);
        }
    }

    const auto actual = lanzadorResolve();
    // A missing file reads as empty, which never equals the script, so it is written.
    const auto previo = actual.existsAsFile() ? actual.loadFileAsString() : juce::String();
    const bool listo = previo != contenido ? (escribir (actual, contenido) && hacerEjecutable (actual))
                                           : hacerEjecutable (actual);

    if (! listo)
        juce::Logger::writeToLog ("no se pudo escribir el lanzador para Resolve");
    return listo;
}
