#pragma once

#include "panel_principal/ListaCola.h"
#include "panel_principal/SelectorEscritorio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class MotorServido;
class Trabajo;

// What an adjust panel reports about the clip it was handed: done (with its result and any note), cancelled,
// or failed (with its message).
struct FinAjuste
{
    enum class Como { listo, cancelado, fallo };
    Como como = Como::cancelado;
    juce::File resultado;
    juce::String mensaje;       // the failure message, or a note about the result
};

// The whole content of the standalone main window. Clips dropped on it join a queue and are enhanced one
// after another by engine jobs, each result written as a new WAV beside its clip; or, when the user wants to
// adjust results first, handed to a floating Resolve panel through `alAjustar`, one clip at a time: the next
// waits until the owner reports the panel's outcome (ajusteTermino) and its closing (ajusteCerrado). Clips also come in through a
// file chooser ("Add files…", a click on the drop zone, Ctrl+O). Every clip of the session is listed below
// the drop zone with its state until the user clears the finished ones; the results' folder is revealed once,
// when the queue has emptied. It also carries the
// processing options (bound to the preferences) and a second view with the DaVinci Resolve set-up steps.
// Owned by the main window (or by the scripted capture). Everything here runs on the message thread; the
// job's notifications arrive there as posted messages.
class PanelPrincipal final : public juce::Component,
                             public juce::FileDragAndDropTarget
{
public:
    PanelPrincipal();
    ~PanelPrincipal() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& archivos) override;
    void fileDragEnter (const juce::StringArray& archivos, int x, int y) override;
    void fileDragExit (const juce::StringArray& archivos) override;
    void filesDropped (const juce::StringArray& archivos, int x, int y) override;

    bool keyPressed (const juce::KeyPress&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;

    // Queues the admitted files in the order given, lists the refused ones with their reason and says in the
    // status line which were refused; then starts the next clip. Drops and the file chooser both end here.
    void anadirArchivos (const juce::StringArray& rutas);

    // Opens the file chooser for clips (filtered to what is admitted now): the desktop's (zenity, run by the
    // app), or JUCE's own when there is none or it failed (which the status line then says); does nothing
    // while one is open.
    void abrirSelector();

    // Clips this panel would cancel if it went now: the running one, the one in its adjust panel, and those
    // waiting.
    int clipsEnCurso() const;

    // Gives keyboard focus to the add button (called once the window is showing).
    void tomarFoco();

    // Removes finished, failed, handed-over and refused entries from the list; waiting and working ones stay.
    void vaciarTerminados();

    // Starts the next queued clip when idle: processes it here or hands it over to `alAjustar`.
    // Called after each drop and after each job's end.
    void siguiente();

    // Hand-over to the adjust flow (entrada, salida); returns whether a panel took the clip. Empty until the
    // owner sets it.
    std::function<bool (const juce::File& entrada, const juce::File& salida)> alAjustar;

    // The adjust panel of the clip handed over last has finished with `fin`; its row shows it. Returns whether
    // another clip waits for its turn (the owner may then close the finished panel sooner).
    bool ajusteTermino (const juce::File& entrada, const FinAjuste& fin);

    // That panel has gone: the next clip takes its turn. A panel that went without an outcome counts as
    // cancelled.
    void ajusteCerrado (const juce::File& entrada);

    juce::Label titulo, subtitulo, descripcionModo, lineaEstado, instrucciones, rutaLanzador;
    juce::TextButton botonEstudio, botonNatural, botonResolve, botonCopiar, botonAjustar;
    juce::TextButton botonRapida, botonV1, botonV2;
    juce::TextButton botonAnadir, botonMostrar;
    juce::Label descripcionLimpiador;
    juce::Label etiquetaSonoridad, etiquetaNucleos;
    juce::ComboBox selectorSonoridad, selectorNucleos;   // bound to "sonoridad" and "nucleos"
    juce::String necesitaV1, necesitaV2;    // what each cleaner lacks, empty when it is offered
    double progreso = 0.0;
    juce::ProgressBar barra { progreso };
    juce::Rectangle<int> zonaSoltar;
    juce::Rectangle<int> tarjeta;
    juce::Rectangle<float> icono;
    bool arrastrando = false;
    bool verResolve = false;
    juce::Array<juce::File> pendientes;
    std::unique_ptr<Trabajo> trabajo;
    // An engine that serves many jobs stays (with the engine lock) while the queue has clips left.
    std::shared_ptr<MotorServido> reservaMotor;
    std::shared_ptr<std::atomic<bool>> vivo = std::make_shared<std::atomic<bool>> (true);

    // Shows a finished result in the file manager; replaceable so that tests can watch it.
    std::function<void (const juce::File&)> revelar;

    // Every clip of the session in arrival order, shown by `lista`; `pendientes` holds the same waiting clips.
    std::vector<ClipEnCola> cola;
    int tanda = 0;                          // the current run: clips added while others wait or work join it
    int enAjuste = 0;                       // the row whose clip is in an adjust panel (-1: a clip without a row)
    int ultimoId = 0;
    ListaCola lista;
    juce::File ultimoResultado;             // the last result written here, for "Show in folder"
    bool revelarAlVaciar = false;           // a result was written since the queue last emptied
    std::unique_ptr<juce::FileChooser> selector;                // JUCE's own dialog, when open
    std::unique_ptr<SelectorEscritorio> selectorEscritorio;    // the desktop's, when open
    juce::File carpetaSelector;                                 // where the last choice was made

    // The panel's height without the queue list, and the list's (always given its place).
    static constexpr int altoBase = 524;
    static constexpr int altoLista = 150;

private:
    void prepararOpciones();
    void prepararEntrega();
    void mostrarSonoridad();
    void elegirSonoridad();
    void elegirNucleos();
    void pulsarModo();
    void pulsarLimpiador();
    void pulsarAjustar();
    void pulsarCopiar();
    void mostrarAjustar (bool encendido);
    void actualizarDescripcionModo();
    void mostrarLimpiador();          // the saved cleaner, which an adjust screen may have changed
    void actualizarDescripcionLimpiador();
    void procesar (const juce::File& entrada, const juce::File& salida, int id);
    void actualizarLista();
    ClipEnCola* entradaDe (int id);
    ClipEnCola* primeraEsperando (const juce::File& clip);
    void terminarTrabajo (bool ok, const juce::String& mensaje, const juce::File& entrada, const juce::File& salida);
    void alVaciarse();
    void recibirEleccion (const EleccionSelector&);
    void abrirSelectorPropio();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelPrincipal)
};

// The result file of a clip: "<name> (Velora Voice).wav" beside it, or the next free "(2)", "(3)"… name.
juce::File archivoResultado (const juce::File& clip);

// Why a clip that would go to its adjust panel is enhanced here instead (the adjust screen cannot take it:
// longer than its limit, unreadable by the app, too little disk space for its stems), as the row says it
// after the result; empty when it can be adjusted. Reads the clip's header.
juce::String razonSinAjuste (const juce::File& clip);

// Whether a clip leaves the panel for the adjust flow instead of being processed here. The conditions are
// tried in order (adjust-when-done, background above 0, intensity below 100 in Studio mode); all need a
// hand-over target and an engine that delivers stems.
bool entregarParaAjustar (bool hayDestino, bool admitePistas, bool ajustar, double fondo, bool natural,
                          double intensidad);

// Why a dropped or chosen path cannot be queued (not found, a folder, a type the installed engine does not
// read), or an empty text when it can.
juce::String motivoDeRechazo (const juce::String& ruta);

// The status line after some files were refused: which ones and why (the first three, then a count).
juce::String textoRechazados (const juce::StringArray& nombres, const juce::StringArray& motivos);

// The file chooser's patterns for the extensions admitted now, in both cases ("*.wav;*.WAV;…").
juce::String filtroSelector();

// How a loudness target ("-16", …, "mantener") is named in the options: "−16 LUFS · podcast", "Keep the level".
juce::String nombreSonoridad (const juce::String& valor);

// What a cleaner ("v1", "v2") needs before it can be offered, or an empty text when it is available.
juce::String necesidadLimpiador (const juce::String& limpiador);

// The eight Resolve set-up lines, joined by line feeds.
juce::String textoInstrucciones();
