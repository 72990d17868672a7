/*
 * Writes a batch's progress in one of two forms: on a terminal, one live line redrawn in place for
 * the current clip; otherwise, one line per event, led by a keyword, for a program to read.
 * empezar sets the clip and resets the state that the later calls for it build on, so it must come
 * before progreso, aviso, listo, fallo or cancelado. Text goes out through the functions given to
 * the constructor. When callado is set just failures are written.
 */
#include "app/ConsolaLote.h"

#include "ajustes/Idioma.h"
#include "ajustes/Numeros.h"
#include "motor/Protocolo.h"

#include <cmath>

namespace
{
    // A juce::String made straight from a char pointer expects ASCII, so literals with arrows,
    // dots or the times sign go through here.
    juce::String u8 (const char* t)     { return juce::String::fromUTF8 (t); }
}

juce::String ConsolaLote::visible (const juce::String& t)
{
    juce::String r;
    r.preallocateBytes (t.getNumBytesAsUTF8());
    for (auto p = t.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Doubling the backslash keeps escapes unambiguous: a line feed becomes \x0a, while a name
        // that really contains those four characters becomes \\x0a. Escaping control characters
        // keeps each event on one line and keeps names from sending commands to the terminal.
        if (c == '\\')
            r << "\\\\";
        else if (c < 0x20 || c == 0x7f)
            r << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else if ((c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            r << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            r << juce::String::charToString (c);
    }
    return r;
}

// Widths under 20 are raised to 20, which keeps the cuts in redibujar positive. Without `errores`,
// failures use a copy of `escribir`, which therefore has to be initialised first, in the class's
// declaration order.
ConsolaLote::ConsolaLote (bool enTerminal, std::function<void (const juce::String&)> salida, int anchura,
                          std::function<void (const juce::String&)> errores, bool silencio)
    : terminal (enTerminal), escribir (std::move (salida)), columnas (juce::jmax (anchura, 20)),
      escribirError (errores ? std::move (errores) : escribir), callado (silencio)
{
}

juce::String ConsolaLote::prefijo() const
{
    return juce::String (numero) + "/" + juce::String (total);
}

void ConsolaLote::omitidos (int n, const juce::String& t)
{
    if (callado)
        return;
    escribir (terminal ? t + "\n" : "omitidos " + juce::String (n) + " " + t + "\n");
}

void ConsolaLote::empezar (int n, int t, const juce::File& archivo)
{
    numero = n;
    total = t;
    clip = archivo;
    etapa = {};
    // Below any tenth, so the first progreso call writes its line even at 0. The terminal form
    // sets it to 0 just below because it is drawn at once.
    porcentaje = -1;
    restante = 0.0;
    restanteLote = 0.0;
    dibujada = {};

    if (callado)
        return;
    if (terminal)
    {
        lineaAbierta = true;
        porcentaje = 0;
        redibujar();
    }
    else
    {
        escribir ("archivo " + prefijo() + " " + visible (clip.getFullPathName()) + "\n");
    }
}

void ConsolaLote::progreso (double fraccion, const juce::String& etapaNueva, double segundosRestantes, double segundosLote)
{
    // Clamped before it becomes an int: a NaN or an infinity there is undefined behaviour.
    const int pct = static_cast<int> (std::floor (std::isfinite (fraccion) ? juce::jlimit (0.0, 1.0, fraccion) * 100.0 : 0.0));
    // 0 means no estimate yet. A negative value is kept, and redibujar then leaves out the time
    // altogether, the batch's included.
    if (! std::isfinite (segundosRestantes))
        segundosRestantes = 0.0;
    if (! std::isfinite (segundosLote) || segundosLote < 0.0)
        segundosLote = 0.0;
    if (callado)
        return;
    if (terminal)
    {
        // The shown percentage never goes back within a clip, even if a later fraction is smaller.
        porcentaje = juce::jmax (porcentaje, pct);
        etapa = etapaNueva;
        restante = segundosRestantes;
        restanteLote = segundosLote;
        redibujar();
        return;
    }

    if (etapaNueva.isNotEmpty() && etapaNueva != etapa)
        escribir ("etapa " + prefijo() + " " + visible (etapaNueva) + "\n");
    etapa = etapaNueva;
    // A program reading the output needs the trend, not every percent: one line per tenth.
    const int decena = pct / 10 * 10;
    // A fraction of 0.875 gives 87 and so the tenth 80, written if the last one was lower. A jump
    // from 20 to 50 writes one line, not three.
    if (decena > porcentaje)
    {
        porcentaje = decena;
        // Seconds with one decimal (a point in any language), capped like the shown text; "?" while there
        // is no estimate.
        auto segundos = [] (double v) { return v > 0.0 ? juce::String (std::min (v, 6.0e7), 1) : juce::String ("?"); };
        escribir ("progreso " + prefijo() + " " + juce::String (decena) + " " + segundos (segundosRestantes) + " "
                  + segundos (segundosLote) + "\n");
    }
}

void ConsolaLote::redibujar()
{
    auto linea = "[" + prefijo() + "] " + visible (clip.getFileName()) + "  " + juce::String (porcentaje).paddedLeft (' ', 3) + " %";
    if (etapa.isNotEmpty())
        linea << "  " << visible (etapa);
    if (restante >= 0.0)
        linea << "  " << (restante > 0.0 ? textoTiempoRestante (restante) : texto ("Calculando el tiempo", "Estimating time"));
    if (restante >= 0.0 && restanteLote > 0.0 && total > 1)
    {
        const auto lote = textoTiempoRestante (restanteLote);
        // The phrase follows a label here, so its first letter is lowered.
        linea << u8 (" \xc2\xb7 ") << texto ("lote: ", "batch: ") << lote.substring (0, 1).toLowerCase() << lote.substring (1);
    }

    // The line must stay on one row, since a carriage return only goes back to the start of the
    // current row. With 80 columns, a line over 79 characters is cut to 78 plus the ellipsis.
    if (linea.length() > columnas - 1)
        linea = linea.substring (0, columnas - 2) + u8 ("…");
    if (linea == dibujada)
        return;
    dibujada = linea;
    // Back to the line's start, clear it, draw it again.
    escribir ("\r\x1b[K" + linea);
}

void ConsolaLote::cerrarLinea (const juce::String& final)
{
    // `final` may refer to `dibujada` itself, as in resumen, so it has to be written before
    // `dibujada` is emptied. Emptying it makes the next redraw go out even if the text is the
    // same.
    escribir ("\r\x1b[K" + final + "\n");
    lineaAbierta = false;
    dibujada = {};
}

void ConsolaLote::aviso (const juce::String& nota)
{
    if (callado)
        return;
    if (terminal)
    {
        // The note takes the live line's place and stays; the live line is then opened again
        // beneath it.
        cerrarLinea ("[" + prefijo() + "] " + visible (clip.getFileName()) + "  " + visible (nota));
        lineaAbierta = true;
        redibujar();
    }
    else
    {
        escribir ("aviso " + prefijo() + " " + visible (nota) + "\n");
    }
}

void ConsolaLote::listo (const juce::File& resultado, const juce::String& informe)
{
    if (callado)
        return;
    if (terminal)
    {
        cerrarLinea ("[" + prefijo() + "] " + visible (clip.getFileName()) + u8 ("  → ") + visible (resultado.getFullPathName()));
        // The brackets and the space add 3 to the prefix: "[2/5] " takes 6 columns, so the report
        // starts under the file name.
        if (informe.isNotEmpty())
            escribir (juce::String::repeatedString (" ", prefijo().length() + 3) + informe + "\n");
    }
    else
    {
        // visible escapes tabs, so the first raw tab ends the path and starts the report.
        escribir ("listo " + prefijo() + " " + visible (resultado.getFullPathName())
                  + (informe.isNotEmpty() ? "\t" + informe : juce::String()) + "\n");
    }
}

void ConsolaLote::fallo (const juce::String& mensaje)
{
    // `callado` is not consulted here: failures are written even in silence.
    if (! terminal)
    {
        escribirError ("error " + prefijo() + " " + visible (clip.getFullPathName()) + ": " + visible (mensaje) + "\n");
        return;
    }

    // The clip's line is taken off standard output, and the failure written where errors go.
    if (lineaAbierta)
    {
        escribir ("\r\x1b[K");
        lineaAbierta = false;
        dibujada = {};
    }
    escribirError ("[" + prefijo() + "] " + visible (clip.getFileName()) + "  " + texto ("error: ", "failed: ") + visible (mensaje) + "\n");
}

void ConsolaLote::cancelado()
{
    if (callado)
        return;
    // In a batch no clip is ever touched: what the interruption cost is this clip's result.
    if (terminal)
        cerrarLinea ("[" + prefijo() + "] " + visible (clip.getFileName()) + "  "
                     + texto ("interrumpido: no se escribió ningún resultado", "interrupted: no result was written"));
    else
        escribir ("cancelado " + prefijo() + " " + visible (clip.getFullPathName()) + "\n");
}

juce::String ConsolaLote::textoResumen (int listos, int total, double segundos, double segundosAudio,
                                        bool interrumpido, bool espanol)
{
    juce::String t;
    if (interrumpido)
        t << (espanol ? "Interrumpido: " : "Interrupted: ");
    t << juce::String (listos) << (espanol ? " de " : " of ") << juce::String (total)
      << (espanol ? (listos == 1 ? " listo" : " listos") : " done")
      << (espanol ? " en " : " in ") << textoDecimal (segundos, 1, espanol) << " s";
    // Audio length over time spent: 90 s of audio in 20 s gives 4.5. Without a known length, or
    // with no time elapsed, the ratio is left out, which also avoids dividing by zero.
    if (segundosAudio > 0.0 && segundos > 0.0)
        t << " (" << textoDecimal (segundosAudio / segundos, 1, espanol)
          << (espanol ? u8 ("× el tiempo real") : u8 ("× real time")) << ")";
    return t;
}

juce::String ConsolaLote::textoResumen (int listos, int total, double segundos, double segundosAudio, bool interrumpido)
{
    return textoResumen (listos, total, segundos, segundosAudio, interrumpido, velora::enEspanol());
}

void ConsolaLote::resumen (int listos, int t, double segundos, double segundosAudio, bool interrumpido)
{
    if (callado)
        return;
    // A clip's line still open is ended with its last text, so the summary starts on a row of its
    // own.
    if (terminal && lineaAbierta)
        cerrarLinea (dibujada);
    escribir (textoResumen (listos, t, segundos, segundosAudio, interrumpido) + "\n");
}
