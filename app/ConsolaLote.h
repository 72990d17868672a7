#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What a batch run tells the person at the terminal, or the program reading its output. On a terminal each
// clip has one line, redrawn in place (percent, stage, time left) and left behind with its outcome; when the
// output is not a terminal, plain lines that start with a fixed Spanish word:
//   archivo N/T <clip>        a clip starts
//   etapa N/T <text>          its stage changed (text in the interface language)
//   progreso N/T <percent> <clip s> <batch s>
//                             0, 10, 20 … 100: at most one line per tenth of the clip, with the seconds left
//                             for the clip and for the batch, one decimal ("?" while there is no estimate)
//   aviso N/T <text>          a note about the result
//   listo N/T <result>        the result is in place; when the engine reported its measurements, a tab
//                             and the report's line follow (file names never hold a raw tab here)
//   cancelado N/T <clip>      the run was interrupted during this clip; nothing was written for it
//   omitidos N <text>         before the first clip: N earlier results of the app were left out
// and a last summary line in the interface language, which starts with "Interrumpido:" / "Interrupted:" when
// the run was interrupted. A clip's failure goes to standard error: `error N/T <clip>: <message>` (on a
// terminal, the clip's line with its message). Quiet (`--quiet`): nothing on standard output, failures still
// on standard error. Names, stage texts and messages are shown through visible(): a name holding a line
// feed cannot forge a line, nor one holding ESC drive the terminal. Main thread only.
class ConsolaLote final
{
public:
    // `escribir` receives every piece of standard output, `escribirError` every failure (when empty, `escribir`
    // gets those too); `columnas` is the terminal's width (lines are cut to fit so that a carriage return can
    // redraw them).
    ConsolaLote (bool terminal, std::function<void (const juce::String&)> escribir, int columnas = 80,
                 std::function<void (const juce::String&)> escribirError = {}, bool callado = false);

    // Before the first clip: `n` earlier results were left out; `texto` says so in the interface language.
    void omitidos (int n, const juce::String& texto);
    void empezar (int numero, int total, const juce::File& clip);
    bool enTerminal() const noexcept    { return terminal; }
    // `segundosRestantes` 0: no estimate yet; negative: no time to show (the result is being saved).
    // `segundosLote`: the time left for the whole batch, 0 when there is no estimate (or one clip).
    void progreso (double fraccion, const juce::String& etapa, double segundosRestantes, double segundosLote = 0.0);
    void aviso (const juce::String& nota);
    // `informe`: the report's short line (textoInforme), or empty. On a terminal it gets a line of its own.
    void listo (const juce::File& resultado, const juce::String& informe = {});
    void fallo (const juce::String& mensaje);
    void cancelado();
    void resumen (int listos, int total, double segundos, double segundosAudio, bool interrumpido = false);

    // The summary line, without its line feed: "3 de 3 listos en 12,0 s (4,2× el tiempo real)", or
    // "Interrumpido: 1 de 3 listo en 2,0 s" after an interruption; `espanol` chooses the language.
    static juce::String textoResumen (int listos, int total, double segundos, double segundosAudio,
                                      bool interrumpido, bool espanol);
    static juce::String textoResumen (int listos, int total, double segundos, double segundosAudio,
                                      bool interrumpido = false);

    // `t` with every control character written out, so that it prints as one line and never as a terminal
    // command: C0 controls and DEL as \xHH, C1 controls and the line and paragraph separators as \uHHHH, and
    // a backslash doubled (so a name that spells "\x0a" is told apart from one holding a line feed).
    static juce::String visible (const juce::String& t);

private:
    juce::String prefijo() const;
    void redibujar();
    void cerrarLinea (const juce::String& final);

    const bool terminal;
    const std::function<void (const juce::String&)> escribir;
    const int columnas;
    const std::function<void (const juce::String&)> escribirError;
    const bool callado;

    int numero = 0, total = 0;
    juce::File clip;
    juce::String etapa;
    int porcentaje = -1;
    double restante = 0.0;
    double restanteLote = 0.0;
    juce::String dibujada;      // what the terminal line shows now
    bool lineaAbierta = false;
};
