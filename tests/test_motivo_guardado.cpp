// Why a result was not saved, as the user reads it: one sentence per cause, in both languages, each saying
// the clip was left as it was.
#include "archivos/MotivoGuardado.h"
#include "motor/CandadoMotor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <tuple>

namespace
{
    // The accented literals are UTF-8 bytes, which juce::String's plain const char* constructor
    // does not decode, so Spanish text has to pass through here before it is compared.
    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }
}

TEST (MotivoGuardado, CadaCausaSuFrase)
{
    // numero is an errno value; es and en are fragments to be found inside the message, not whole
    // messages.
    struct Caso { int numero; const char* es; const char* en; };
    // Some rows pin less than others: EDQUOT stops before the advice, EPERM gives just the cause,
    // and EIO stops at the colon, leaving its cause's wording open. With 0 there is no cause to
    // name, so the sentence closes without a colon.
    const Caso casos[] = {
        { ENOSPC, "No se pudo guardar el resultado: no queda espacio en el disco. Libera espacio o usa --salida con otro disco.",
                  "Couldn't save the result: the disk is full. Free up space, or use --salida with another disk." },
        { EDQUOT, "No se pudo guardar el resultado: no queda espacio en el disco.", "Couldn't save the result: the disk is full." },
        { EROFS, "No se pudo guardar el resultado: el disco es de solo lectura. Usa --salida con otra carpeta.",
                 "Couldn't save the result: the disk is read-only. Use --salida with another folder." },
        { ENAMETOOLONG, "No se pudo guardar el resultado: el nombre es demasiado largo para ese disco. Acorta el nombre del clip.",
                        "Couldn't save the result: the name is too long for that disk. Shorten the clip's name." },
        { EACCES, "No se pudo guardar el resultado: no hay permiso para escribir ahí. Usa --salida con otra carpeta.",
                  "Couldn't save the result: there is no permission to write there. Use --salida with another folder." },
        { EPERM, "no hay permiso para escribir ahí", "there is no permission to write there" },
        { EIO, "No se pudo guardar el resultado: ", "Couldn't save the result: " },
        { 0, "No se pudo guardar el resultado. El clip quedó como estaba.", "Couldn't save the result. The clip was left as it was." },
    };
    for (const auto& c : casos)
    {
        // The EXPECT checks below let the loop go on after a failure, so the trace tells which
        // errno failed.
        SCOPED_TRACE (c.numero);
        const auto es = mensajeAlGuardar (c.numero, true), en = mensajeAlGuardar (c.numero, false);
        EXPECT_TRUE (es.contains (u8 (c.es))) << es;
        EXPECT_TRUE (en.contains (u8 (c.en))) << en;
        // Checked apart from the table because, except for 0, the fragments end before this
        // closing sentence.
        EXPECT_TRUE (es.endsWith (u8 ("El clip quedó como estaba."))) << es;
        EXPECT_TRUE (en.endsWith ("The clip was left as it was.")) << en;
    }
    // The EIO fragment would also match the full-disk message, so this is what keeps the two
    // causes apart.
    EXPECT_NE (mensajeAlGuardar (EIO, false), mensajeAlGuardar (ENOSPC, false));

    EXPECT_EQ (mensajeResultadoInservible (true), u8 ("El resultado del motor no se puede usar; el clip quedó como estaba."));
    EXPECT_EQ (mensajeResultadoInservible (false), "The engine's result was not usable; the clip was left as it was.");

    const auto carpeta = juce::File ("/home/ana/.cache/VeloraVozEstudio");
    EXPECT_TRUE (mensajeCarpetaTrabajo (carpeta, ENOSPC, false).startsWith ("can't create the work folder in /home/ana/.cache/VeloraVozEstudio (the disk is full)"));
    // Ends at the opening parenthesis: a cause must follow the path, but its wording is left free.
    EXPECT_TRUE (mensajeCarpetaTrabajo (carpeta, ENOTDIR, true).startsWith (u8 ("no se puede crear la carpeta de trabajo en /home/ana/.cache/VeloraVozEstudio (")));
    EXPECT_TRUE (mensajeCopiaDeTrabajo (carpeta, ENOSPC, false).startsWith ("couldn't copy the clip for the engine into the work folder /home/ana/.cache/VeloraVozEstudio (the disk is full)"));
}

TEST (MotivoGuardado, ElCandadoDiceSuRutaYSuCausa)
{
    // Each tuple deduces to int and two const char*, the single type a braced list needs.
    for (const auto& [numero, es, en] : { std::tuple { ELOOP, "es un enlace simbólico", "it is a symbolic link" },
                                         std::tuple { EISDIR, "es una carpeta", "it is a folder" },
                                         std::tuple { EACCES, "no hay permiso para abrirlo", "there is no permission to open it" } })
    {
        SCOPED_TRACE (numero);
        // Asking for the path keeps the test independent of where the lock file lives.
        const auto ruta = CandadoMotor::archivo().getFullPathName();
        EXPECT_TRUE (CandadoMotor::textoDeError (numero, true).contains (ruta + " (" + u8 (es) + ")"));
        // The English causes are ASCII, so they join without u8.
        EXPECT_TRUE (CandadoMotor::textoDeError (numero, false).contains ("The engine lock " + ruta + " can't be used (" + en + ")"));
    }
}
