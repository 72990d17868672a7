// Engine output as the job reads it: bytes cut into lines, decoded and matched. An engine may print bytes
// that are not UTF-8 (a console in Latin-1, garbage) or one endless line; neither may stop the job.
#include "motor/LineasMotor.h"
#include "motor/Protocolo.h"
#include "tests/Entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Needed for expected text with bytes above 127: juce::String's plain const char* constructor
    // is meant for ASCII only.
    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }

    // Every line `bytes` yields, as the job's reader cuts and decodes them, fed in pieces of `trozo` bytes.
    std::vector<juce::String> lineas (const std::string& bytes, size_t trozo = 4096)
    {
        std::vector<juce::String> r;
        LectorLineas lector;
        // The same reader takes every piece, so a line split between two calls has to come out
        // whole. The last piece is shortened to what remains: 10 bytes in pieces of 7 go in as 7
        // and 3. Nothing is called after the loop, so only lines that anadir itself hands over are
        // counted.
        for (size_t i = 0; i < bytes.size(); i += trozo)
            lector.anadir (bytes.data() + i, std::min (trozo, bytes.size() - i), [&r] (const juce::String& l) { r.push_back (l); });
        return r;
    }

    std::string bytesDe (const char* nombre)
    {
        juce::MemoryBlock m;
        // A file that cannot be read leaves the block empty; lineas then yields nothing and the
        // caller's size check fails.
        carpetaDePruebas().getChildFile ("hostiles/protocolo-utf8").getChildFile (nombre).loadFileAsData (m);
        // Built with an explicit size, so a zero byte in the file does not end the string early.
        return { static_cast<const char*> (m.getData()), m.getSize() };
    }

    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const char* const fffd = "\xef\xbf\xbd";
}

TEST (LineasMotor, BytesQueNoSonUtf8SeSustituyen)
{
    struct Caso { const char* nombre; std::string bytes; std::string esperado; };
    const std::string r (fffd);
    // A sequence that is valid so far but cut short gives one replacement: e2 80 before "x" is
    // one. Bytes that can neither start nor continue a valid sequence give one each: ed a0 80
    // gives three, since a0 may not follow ed. The literal "a\x80" "bcd" is split because a hex
    // escape would otherwise swallow b, c and d as more digits.
    const Caso casos[] = {
        { "ascii", "ETAPA Leyendo", "ETAPA Leyendo" },
        { "utf8 valido", "El guardi\xc3\xa1n \xe2\x80\xa6 \xf0\x9f\x8e\xb5", "El guardi\xc3\xa1n \xe2\x80\xa6 \xf0\x9f\x8e\xb5" },
        { "latin1", "caf\xe9.wav", "caf" + r + ".wav" },
        { "latin1 al final", "\xc0", r },
        { "continuacion suelta", "a\x80" "bcd", "a" + r + "bcd" },
        { "continuaciones seguidas", "\x80\x80\x80", r + r + r },
        { "secuencia cortada", "\xe2\x80" "x", r + "x" },
        { "cortada al final", "ok\xf0\x9f\x8e", "ok" + r },
        { "forma larga", "\xc0\xaf\xe0\x80\xaf", r + r + r + r + r },
        { "sustituto UTF-16", "\xed\xa0\x80", r + r + r },
        { "mas alla de U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r },
        { "byte imposible", "\xff\xfe", r + r },
        { "nulo", std::string ("a\0b", 3), "a" + r + "b" },
        { "vacio", "", "" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto texto = textoDeBytes (c.bytes);
        EXPECT_EQ (texto.toStdString(), c.esperado);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (texto.toRawUTF8(), 1 << 20));
    }
}

// What the engine's lines mean once they are bytes: the reproducers found by fuzzing and a few more.
TEST (LineasMotor, TablaDeLineasEnBytes)
{
    struct Caso { const char* nombre; std::string bytes; TipoLinea tipo; juce::String texto; double valor; };
    const juce::String r = u8 (fffd);
    // "LIST\xc3O" shows why a bad byte is replaced and not dropped: without it the line would read
    // LISTO and end the job as a success.
    const Caso casos[] = {
        { "etapa en latin1", bytesDe ("leyendo_latin1.txt"), TipoLinea::etapa, "Leyendo caf" + r + ".wav (2 canales)", 0 },
        { "error en latin1", bytesDe ("error_latin1.txt"), TipoLinea::error, r, 0 },
        { "continuaciones", bytesDe ("etapa_continuacion.txt"), TipoLinea::etapa, r + r + r + r + r + r + r + r, 0 },
        { "minimo", bytesDe ("minimo.txt"), TipoLinea::etapa, "a" + r + "bcd", 0 },
        { "palabra rota", "LIST\xc3O\n", TipoLinea::ninguna, "", 0 },
        { "progreso con basura", "PROGRESO 0.5\x80\n", TipoLinea::progreso, "", 0.5 },
        { "listo tras bytes malos", "LISTO \xff\xfe\n", TipoLinea::listo, "", 0 },
        { "fin de linea de windows", "ETAPA Cargando el modelo\r\n", TipoLinea::etapa, "Cargando el modelo", 0 },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto todas = lineas (c.bytes);
        // Fatal on purpose, since todas[0] is read next.
        ASSERT_EQ (todas.size(), 1u);
        const auto l = interpretarLinea (todas[0]);
        EXPECT_EQ (l.tipo, c.tipo);
        EXPECT_EQ (l.texto, c.texto);
        EXPECT_DOUBLE_EQ (l.valor, c.valor);
    }

    // linea10.bin: one stage line with a long run of stray continuation bytes, read in small pieces.
    const auto diez = lineas (bytesDe ("linea10.bin"), 7);
    ASSERT_EQ (diez.size(), 1u);
    const auto l = interpretarLinea (diez[0]);
    EXPECT_EQ (l.tipo, TipoLinea::etapa);
    // Only both ends of the long run are compared; the pieces of 7 bytes also split the text
    // before it.
    EXPECT_TRUE (l.texto.startsWith ("Los canale" + r + r));
    EXPECT_TRUE (l.texto.endsWith (r + "sGREOO 1e308"));
}

TEST (LineasMotor, UnaLineaSinFinQuedaEnSesentaYCuatroKiB)
{
    struct Caso { const char* nombre; size_t largo; size_t esperado; };
    // largo counts the whole line without its newline, "ETAPA " included. The first case must
    // survive intact, and the second loses exactly one byte.
    const Caso casos[] = {
        { "justo en el limite", LectorLineas::maximoLinea, LectorLineas::maximoLinea },
        { "un byte de mas", LectorLineas::maximoLinea + 1, LectorLineas::maximoLinea },
        { "diez megas", 10u << 20, LectorLineas::maximoLinea },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // The 6 taken off are the bytes of "ETAPA ". For ten megas that makes 10,485,767 bytes
        // with both newlines and LISTO, fed in 2,561 pieces, the last holding just the 7 bytes
        // "\nLISTO\n".
        std::string bytes = "ETAPA " + std::string (c.largo - 6, 'x') + "\nLISTO\n";
        LectorLineas lector;
        std::vector<juce::String> vistas;
        size_t mayorPendiente = 0;
        for (size_t i = 0; i < bytes.size(); i += 4096)
        {
            lector.anadir (bytes.data() + i, std::min<size_t> (4096, bytes.size() - i), [&] (const juce::String& t) { vistas.push_back (t); });
            // Sampled after each piece, so it is the most the reader holds between calls.
            mayorPendiente = std::max (mayorPendiente, lector.pendientes());
        }

        EXPECT_LE (mayorPendiente, LectorLineas::maximoLinea) << "memory stays bounded";
        // Two lines and no more: the excess is discarded, not delivered as a further line.
        ASSERT_EQ (vistas.size(), 2u) << "the job goes on after the long line";
        // The text is plain ASCII, so its UTF-8 size equals the bytes kept.
        EXPECT_EQ (static_cast<size_t> (vistas[0].getNumBytesAsUTF8()), c.esperado);
        EXPECT_EQ (interpretarLinea (vistas[0]).tipo, TipoLinea::etapa);
        EXPECT_EQ (interpretarLinea (vistas[1]).tipo, TipoLinea::listo);
    }

    // A cut inside a multi-byte character leaves one replacement character, never half a sequence.
    std::string partida (LectorLineas::maximoLinea - 1, 'a');
    // With one byte of room left, the limit falls between c3 and a1: the lone c3 becomes the
    // replacement, and the rest up to the newline is lost.
    partida += "\xc3\xa1\xc3\xa1\n";
    const auto todas = lineas (partida);
    ASSERT_EQ (todas.size(), 1u);
    EXPECT_TRUE (todas[0].endsWith (u8 ("a") + u8 (fffd)));
}
