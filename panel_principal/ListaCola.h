#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// One clip the main panel was given, as the queue list shows it. Message thread only.
struct ClipEnCola
{
    // esperando: in the queue; trabajando: enhanced here now; entregado: in its adjust panel; then one of
    // listo, fallo, cancelado (its outcome), or rechazado (never queued).
    enum class Estado { esperando, trabajando, listo, fallo, entregado, rechazado, cancelado };

    int id = 0;                     // unique within its panel
    juce::File clip;
    juce::File resultado;           // set when the clip starts
    Estado estado = Estado::esperando;
    int tanda = -1;                 // the run it belongs to; refused files belong to none
    double progreso = 0.0;          // 0 to 1 while working
    double inicioMs = 0.0;          // high-resolution counter when it started
    double segundosRestantes = 0.0; // 0 or less: no estimate yet
    juce::String mensaje;           // failure message or reason for refusal
    juce::String informe;           // a finished clip's report line (textoInforme), empty when there is none
    juce::String nota;              // said after a result: why it was not adjusted, or a note from its panel
    bool turnoDeAjuste = false;     // waiting, and the next to get the adjust panel

    bool terminado() const          { return estado != Estado::esperando && estado != Estado::trabajando && estado != Estado::entregado; }
};

// What a row says on its right-hand side: waiting (or ready to adjust), the percent and time left, in its
// adjust window, the result's name (with its note), cancelled, the failure message, or why the file was refused.
juce::String textoEstado (const ClipEnCola&);

// Seconds left for a job at progress `p` after `segundos` running, from its average rate so far; 0 (no
// estimate) until it has run a second and passed 2 %.
double estimarRestante (double p, double segundos);

// The list's heading: "2 de 5" / "2 of 5" for the running clip of the current run, else a count of what
// finished.
juce::String textoCabecera (const std::vector<ClipEnCola>&, int tandaActual, bool trabajando);

// The status line once a run of several clips has ended: how many of the run were done, failed, cancelled
// ("Terminado: 5 listos · 1 con error · 1 cancelado"); empty for a run of one clip (its own line says it).
juce::String textoFinTanda (const std::vector<ClipEnCola>&, int tanda);

// The list below the main panel's drop zone: a heading with a "Clear list" button and one row per clip
// (two lines tall when its state needs them), scrolled so that the working clip stays in view; a finished
// clip's report shows as its row's tooltip; while empty, a line saying what will come there. Reads the
// panel's entries; never changes them.
class ListaCola final : public juce::Component
{
public:
    ListaCola();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Redraws from the entries; `actual`, when not negative, is the row kept in view.
    void mostrar (const std::vector<ClipEnCola>& entradas, const juce::String& cabecera, int actual);

    static constexpr int altoFila = 22;
    static constexpr int altoFilaDoble = 36;    // a row whose state needs two lines

    // The tooltip of the row at `y` in the rows' own coordinates.
    juce::String ayudaDeFila (int y) const;
    static constexpr int altoCabecera = 26;

    // Where row `i` starts in the scrolled rows, and how tall it is.
    int arribaDeFila (int i) const;
    int altoDeFila (int i) const;

    juce::TextButton botonVaciar;
    std::function<void()> alVaciar;

private:
    // A finished row's report is its tooltip.
    class Filas final : public juce::Component,
                        public juce::TooltipClient
    {
    public:
        void paint (juce::Graphics&) override;
        void disponer (int ancho);       // each row's top for that width
        int altoTotal() const            { return arribas.empty() ? 0 : arribas.back(); }
        juce::String getTooltip() override;

        struct Partes { juce::Rectangle<int> nombre, estado; };
        static Partes partes (const ClipEnCola&, juce::Rectangle<int> fila);

        std::vector<ClipEnCola> entradas;
        std::vector<int> arribas;        // one more than the rows: the last is the bottom of the last row
    };

    juce::String cabecera;
    Filas filas;
    juce::Viewport vista;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListaCola)
};
