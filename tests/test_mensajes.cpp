/*
 * Pins the user-facing sentence that mensajeDeError builds from raw error text, in Spanish when
 * its second argument is true and in English when it is false. A table covers which fragment of
 * the text selects which sentence. The later tests add the clip's file as a third argument and
 * then an error that carries disk figures. The tests share no state and call the function
 * directly, so a change of wording has to be made here as well.
 */
#include "motor/Mensajes.h"

#include <gtest/gtest.h>

namespace
{
    // Accented text has to be decoded as UTF-8 before comparing, because juce::String's plain
    // const char* constructor is meant for ASCII.
    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }

}

TEST (Mensajes, TablaDeFragmentos)
{
    // One raw error with the full sentence expected in each language.
    struct Caso { const char* error; const char* es; const char* en; };
    const char* leerEs = "No se pudo leer el audio de este archivo. Expórtalo como WAV y prueba de nuevo.";
    const char* leerEn = "Couldn't read the audio in this file. Export it as WAV and try again.";
    const char* memEs = "Faltó memoria. Cierra otras apps o usa la limpieza rápida.";
    const char* memEn = "Ran out of memory. Close other apps or use Fast clean.";
    const char* discoEs = "No queda espacio en el disco. Libera espacio y prueba de nuevo.";
    const char* discoEn = "The disk is full. Free up space and try again.";
    const char* carpetaEs = "No se puede guardar en esa carpeta. Copia el archivo a otra carpeta y prueba de nuevo.";
    const char* carpetaEn = "Can't save in that folder. Copy the file to another folder and try again.";
    const char* faltaEs = "Falta un archivo de Velora Voice. Instala la app de nuevo.";
    const char* faltaEn = "A Velora Voice file is missing. Install the app again.";
    // Expected when no fragment matches. Matching is case-sensitive, so "errno 28" lands here
    // while "[Errno 28]" means a full disk.
    const char* otroEs = "No se pudo mejorar este clip. El clip quedó como estaba.";
    const char* otroEn = "Couldn't improve this clip. The clip was left as it was.";
    // Expected for an empty error, which has its own sentence instead of the general fallback.
    const char* vacioEs = "El proceso se detuvo sin terminar; el clip quedó como estaba. Si se repite, usa la limpieza rápida.";
    const char* vacioEn = "The process stopped before finishing; the clip was left as it was. If it happens again, use Fast clean.";
    // ErrorModelo outranks the file fragments: the rows that also contain "No such file" or
    // "Permission denied" still expect this sentence.
    const char* modeloEs = "No se pudo leer el modelo del limpiador; reinstala el motor.";
    const char* modeloEn = "The cleaner's model could not be read; reinstall the engine.";

    // Several rows hold two fragments and so fix the order of the checks. "[Errno 28]" also
    // contains "Errno 2", so disk space must be tested before a missing file. "[Errno 2] No such
    // file or directory; Permission denied" expects the folder message, so permission is tested
    // before it too.
    const Caso casos[] = {
        { "", vacioEs, vacioEn },
        { "no se pudo leer el audio: formato raro", leerEs, leerEn },
        { "soundfile.LibsndfileError: Error opening", leerEs, leerEn },
        { "MemoryError", memEs, memEn },
        { "malloc failed", memEs, memEn },
        { "allocation of 3 GiB refused", memEs, memEn },
        { "RuntimeError: Cannot allocate memory", memEs, memEn },
        { "memoryerror", otroEs, otroEn },                                  // case-sensitive
        { "[Errno 28] No space left on device", discoEs, discoEn },        // before "Errno 2"
        { "disk: No space", discoEs, discoEn },
        { "[Errno 13] Permission denied: '/x'", carpetaEs, carpetaEn },
        { "[Errno 30] Read-only file system", carpetaEs, carpetaEn },
        { "[Errno 2] No such file or directory; Permission denied", carpetaEs, carpetaEn },
        { "[Errno 2] No such file or directory: 'modelos/x'", faltaEs, faltaEn },
        { "[Errno 21] Is a directory", faltaEs, faltaEn },                 // through "Errno 2"
        { "ValueError: something else", otroEs, otroEn },
        { "errno 28", otroEs, otroEn },
        { "ErrorModelo: el modelo v1 no se pudo leer; reinstala el motor (cabecera que no es JSON)", modeloEs, modeloEn },
        { "ErrorModelo: el modelo v2 no se pudo leer; reinstala el motor (no está: No such file or directory)",
          modeloEs, modeloEn },                                             // before "No such file"
        { "ErrorModelo: el modelo v2 no se pudo leer; reinstala el motor ([Errno 13] Permission denied)",
          modeloEs, modeloEn },
        { "errormodelo", otroEs, otroEn },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.error);
        // Both languages are checked from the same raw text, so a fragment recognised in only one
        // of them fails.
        EXPECT_EQ (mensajeDeError (u8 (c.error), true), u8 (c.es));
        EXPECT_EQ (mensajeDeError (u8 (c.error), false), u8 (c.en));
    }
}

// Advice fits the clip: a WAV that cannot be read is not told to be exported as WAV.
TEST (Mensajes, ElConsejoDependeDelClip)
{
    for (const bool espanol : { true, false })
    {
        SCOPED_TRACE (espanol ? "es" : "en");
        // The test creates neither path, so the different advice has to come from the name's
        // extension.
        const auto wav = mensajeDeError ("LibsndfileError: Error opening", espanol, juce::File ("/c/toma.wav"));
        const auto mp4 = mensajeDeError ("LibsndfileError: Error opening", espanol, juce::File ("/c/toma.mp4"));
        EXPECT_FALSE (wav.contains (espanol ? "como WAV" : "as WAV")) << wav;
        EXPECT_TRUE (wav.contains (espanol ? juce::String::fromUTF8 ("de nuevo desde su programa") : juce::String ("again from its program"))) << wav;
        EXPECT_EQ (mp4, mensajeDeError ("LibsndfileError: Error opening", espanol)) << "as WAV fits other types";
        // The clip's type changes only the unreadable-audio advice tested above; running out of
        // memory reads the same with or without the file.
        EXPECT_EQ (mensajeDeError ("MemoryError", espanol, juce::File ("/c/toma.wav")), mensajeDeError ("MemoryError", espanol));
    }
}

// An engine that refused a clip for want of disk space says what it needs and where; the message keeps that,
// and anything that does not read as such falls back to the plain full-disk message.
TEST (Mensajes, SinEspacioConLoQueHaceFalta)
{
    // Three pieces are taken out of this text: the size needed, the size free and the quoted
    // folder.
    const juce::String motor = "OSError: [Errno 28] No space left on device; se necesitan 2.1 GB y hay 350 MB libres: '/datos/fuera'";
    EXPECT_EQ (mensajeDeError (motor, false),
               "Not enough disk space for this clip: it needs about 2.1 GB in /datos/fuera and 350 MB are free. The clip was left as it was.");
    // Spanish also changes the decimal sign: "2.1 GB" in the raw text becomes "2,1 GB".
    EXPECT_EQ (mensajeDeError (motor, true),
               u8 ("No hay espacio en el disco para este clip: necesita unos 2,1 GB en /datos/fuera y quedan 350 MB libres. El clip quedó como estaba."));

    const auto llano = mensajeDeError ("[Errno 28] No space left on device", false);
    // Each row spoils one piece: a needed size that is no number, a relative path, the unit PB, a
    // missing closing quote. All keep "Errno 28", so they still count as a full disk.
    for (const auto* raro : { "OSError: [Errno 28] x; se necesitan mucho y hay 350 MB libres: '/d'",
                              "OSError: [Errno 28] x; se necesitan 2.1 GB y hay 350 MB libres: 'relativa'",
                              "OSError: [Errno 28] x; se necesitan 2.1 PB y hay 350 MB libres: '/d'",
                              "OSError: [Errno 28] x; se necesitan 2.1 GB y hay 350 MB libres: '/d" })
        EXPECT_EQ (mensajeDeError (raro, false), llano) << raro;
}
