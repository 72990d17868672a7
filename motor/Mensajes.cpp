/*
 * Turns the raw error text of an engine run into one sentence in Spanish or English, and builds
 * the sentence that tells how to install the engine. An error is tried first as a detailed
 * disk-space report, then as a stopped process, then against an ordered table of text fragments,
 * with a general sentence when nothing fits. The overloads without a language ask for the current
 * one and forward; those with a clip refine the finished message afterwards. Nothing is kept
 * between calls.
 */
#include "motor/Mensajes.h"

#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"

namespace
{
    // One match is enough: any of the fragments found anywhere in the error selects the pair of
    // sentences. The initializer_list does not own its elements; they live on because the table
    // itself is static.
    struct Regla
    {
        std::initializer_list<const char*> fragmentos;
        const char* es;
        const char* en;
    };

    // Checked in order: a full disk also says "Errno 2", and a refused folder may also name a missing file;
    // a damaged cleaner model comes first, as its details may quote a system error.
    const Regla reglas[] = {
        { { "ErrorModelo" },
          "No se pudo leer el modelo del limpiador; reinstala el motor.",
          "The cleaner's model could not be read; reinstall the engine." },
        { { "no se pudo leer el audio", "LibsndfileError" },
          "No se pudo leer el audio de este archivo. Exp\xc3\xb3rtalo como WAV y prueba de nuevo.",
          "Couldn't read the audio in this file. Export it as WAV and try again." },
        { { "MemoryError", "alloc", "Cannot allocate" },
          "Falt\xc3\xb3 memoria. Cierra otras apps o usa la limpieza r\xc3\xa1pida.",
          "Ran out of memory. Close other apps or use Fast clean." },
        { { "Errno 28", "No space" },
          "No queda espacio en el disco. Libera espacio y prueba de nuevo.",
          "The disk is full. Free up space and try again." },
        { { "Errno 13", "Errno 30", "Permission", "Read-only" },
          "No se puede guardar en esa carpeta. Copia el archivo a otra carpeta y prueba de nuevo.",
          "Can't save in that folder. Copy the file to another folder and try again." },
        { { "No such file", "Errno 2" },
          "Falta un archivo de Velora Voice. Instala la app de nuevo.",
          "A Velora Voice file is missing. Install the app again." },
    };

    // The table's sentences hold UTF-8 bytes written as escapes, so they are decoded explicitly
    // here.
    juce::String elegir (bool espanol, const char* es, const char* en)
    {
        return juce::String::fromUTF8 (espanol ? es : en);
    }
}

juce::String mensajeDeError (const juce::String& error)
{
    return mensajeDeError (error, velora::enEspanol());
}

namespace
{
    // "2.1 GB", "350 MB", "12 kB", "900 B" as the engine writes sizes; nothing else passes.
    bool esTamano (const juce::String& t)
    {
        // Splits at the first space: "2.1 GB" gives "2.1" and "GB". Without a space the unit is
        // empty, and with more text after the unit it equals none of the four, so both are
        // refused. The number is checked by its characters only, not parsed.
        const auto numero = t.upToFirstOccurrenceOf (" ", false, false);
        const auto unidad = t.fromFirstOccurrenceOf (" ", false, false);
        return numero.isNotEmpty() && numero.length() <= 8 && numero.containsOnly ("0123456789.")
               && (unidad == "GB" || unidad == "MB" || unidad == "kB" || unidad == "B");
    }

    // An engine that refused a clip for want of disk space says how much it needs, how much is free and where:
    // "…[Errno 28] …; se necesitan 2.1 GB y hay 350 MB libres: '/folder'". Empty when it did not say so.
    juce::String sinEspacioDetallado (const juce::String& error, bool espanol)
    {
        // For the example above this cuts out "2.1 GB", "350 MB" and "/folder'" in turn. A missing
        // mark leaves a piece empty or too long, which the checks below refuse; the empty result
        // sends the caller on to the table, where "Errno 28" still gives the plain disk-full
        // sentence.
        if (! error.contains ("Errno 28") || ! error.contains ("; se necesitan "))
            return {};
        const auto resto = error.fromFirstOccurrenceOf ("; se necesitan ", false, false);
        const auto necesita = resto.upToFirstOccurrenceOf (" y hay ", false, false);
        const auto libres = resto.fromFirstOccurrenceOf (" y hay ", false, false).upToFirstOccurrenceOf (" libres", false, false);
        auto donde = resto.fromFirstOccurrenceOf (" libres: '", false, false);
        if (! donde.endsWithChar ('\'') || ! esTamano (necesita) || ! esTamano (libres))
            return {};
        donde = donde.dropLastCharacters (1);
        // The path is shown to the user, so it must be absolute and of bounded length.
        if (! donde.startsWithChar ('/') || donde.length() > 1024)
            return {};
        // Spanish writes a decimal comma: "2.1 GB" becomes "2,1 GB".
        const auto cifra = [espanol] (const juce::String& t) { return espanol ? t.replaceCharacter ('.', ',') : t; };
        return espanol ? "No hay espacio en el disco para este clip: necesita unos " + cifra (necesita) + " en " + donde
                             + " y quedan " + cifra (libres) + " libres. El clip quedó como estaba."
                       : "Not enough disk space for this clip: it needs about " + necesita + " in " + donde + " and "
                             + libres + " are free. The clip was left as it was.";
    }
}

juce::String mensajeDeError (const juce::String& error, bool espanol)
{
    // Must come before the table, whose "Errno 28" rule would otherwise answer first without the
    // figures.
    if (const auto detalle = sinEspacioDetallado (error, espanol); detalle.isNotEmpty())
        return detalle;

    // A serving engine's worker that died with the clip: the same as an engine that stopped.
    if (error.isEmpty() || error.startsWith ("ErrorTrabajador"))
        return elegir (espanol,
                       "El proceso se detuvo sin terminar; el clip qued\xc3\xb3 como estaba. Si se repite, usa la limpieza r\xc3\xa1pida.",
                       "The process stopped before finishing; the clip was left as it was. If it happens again, use Fast clean.");

    // The first rule that matches wins, and case counts. "[Errno 28] No space left on device"
    // passes the first three rules and stops at the fourth, before "Errno 2", which it also
    // contains, is looked for.
    for (const auto& regla : reglas)
        for (auto* fragmento : regla.fragmentos)
            if (error.contains (fragmento))
                return elegir (espanol, regla.es, regla.en);

    return elegir (espanol, "No se pudo mejorar este clip. El clip qued\xc3\xb3 como estaba.",
                   "Couldn't improve this clip. The clip was left as it was.");
}

juce::String mensajeDeError (const juce::String& error, const juce::File& clip)
{
    return mensajeDeError (error, velora::enEspanol(), clip);
}

juce::String mensajeDeError (const juce::String& error, bool espanol, const juce::File& clip)
{
    const auto mensaje = mensajeDeError (error, espanol);
    // The rule that fired is recognised by its sentence: "LibsndfileError" produces the
    // unreadable-audio message, and both calls must use the same language for the comparison to
    // work. If an earlier rule answered, the texts differ and the message stays.
    if (clip.hasFileExtension ("wav;wave") && mensaje == mensajeDeError ("LibsndfileError", espanol))
        return elegir (espanol,
                       "No se pudo leer el audio de este WAV; puede estar da\xc3\xb1" "ado. Exp\xc3\xb3rtalo de nuevo desde su programa y prueba otra vez.",
                       "Couldn't read the audio in this WAV; it may be damaged. Export it again from its program and try again.");
    return mensaje;
}

namespace
{
    // Single quotes keep the spaces of "Velora Voz" in one word; a quote inside is closed, escaped, reopened.
    juce::String citadoParaShell (const juce::String& ruta)
    {
        // For example, /a/it's becomes '/a/it'\''s', which a shell reads back as one word.
        return "'" + ruta.replace ("'", "'\\''") + "'";
    }
}

juce::String comoInstalarMotor()
{
    return comoInstalarMotor (instaladorMotor(), velora::enEspanol());
}

juce::String comoInstalarMotor (const juce::File& instalador, bool espanol)
{
    // A default File means no installer was found. The literal is split after \xb3 because the "d"
    // that follows is a hex digit and would be read as part of the escape.
    if (instalador == juce::File())
        return espanol ? juce::String::fromUTF8 ("Para instalarlo, ejecuta paquete_estudio/instalar desde el c\xc3\xb3" "digo fuente de Velora Voice Studio.")
                       : juce::String ("To install it, run paquete_estudio/instalar from the Velora Voice Studio source folder.");

    const auto orden = citadoParaShell (instalador.getFullPathName());
    return (espanol ? juce::String ("Para instalarlo, ejecuta: ") : juce::String ("To install it, run: ")) + orden;
}
