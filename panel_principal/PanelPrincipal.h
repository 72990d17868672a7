#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class Trabajo;

// The whole content of the standalone main window. Clips dropped on it join a queue and are enhanced one
// after another by engine jobs, each result written as a new WAV beside its clip; or, when the user wants to
// adjust results first, handed to a floating Resolve panel through `alAjustar`. It also carries the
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

    // Starts the next queued clip when idle: processes it here or hands it over to `alAjustar`.
    // Called after each drop and after each job's end.
    void siguiente();

    // Hand-over to the adjust flow (entrada, salida); empty until the owner sets it.
    std::function<void (const juce::File& entrada, const juce::File& salida)> alAjustar;

    juce::Label titulo, subtitulo, descripcionModo, lineaEstado, instrucciones, rutaLanzador;
    juce::TextButton botonEstudio, botonNatural, botonResolve, botonCopiar, botonAjustar;
    juce::TextButton botonRapida, botonV1, botonV2;
    juce::Label descripcionLimpiador;
    double progreso = 0.0;
    juce::ProgressBar barra { progreso };
    juce::Rectangle<int> zonaSoltar;
    juce::Rectangle<int> tarjeta;
    juce::Rectangle<float> icono;
    bool arrastrando = false;
    bool verResolve = false;
    juce::Array<juce::File> pendientes;
    std::unique_ptr<Trabajo> trabajo;
    std::shared_ptr<std::atomic<bool>> vivo = std::make_shared<std::atomic<bool>> (true);

    // Shows a finished result in the file manager; replaceable so that tests can watch it.
    std::function<void (const juce::File&)> revelar;

private:
    void prepararOpciones();
    void pulsarModo();
    void pulsarLimpiador();
    void pulsarAjustar();
    void pulsarCopiar();
    void mostrarAjustar (bool encendido);
    void actualizarDescripcionModo();
    void actualizarDescripcionLimpiador();
    void procesar (const juce::File& entrada, const juce::File& salida);
    void terminarTrabajo (bool ok, const juce::String& mensaje, const juce::File& entrada, const juce::File& salida);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelPrincipal)
};

// The result file of a clip: "<name> (Velora Voice).wav" beside it, or the next free "(2)", "(3)"… name.
juce::File archivoResultado (const juce::File& clip);

// Whether a clip leaves the panel for the adjust flow instead of being processed here. The conditions are
// tried in order (adjust-when-done, background above 0, intensity below 100 in Studio mode); all need a
// hand-over target and an engine that delivers stems.
bool entregarParaAjustar (bool hayDestino, bool admitePistas, bool ajustar, double fondo, bool natural,
                          double intensidad);

// The eight Resolve set-up lines, joined by line feeds.
juce::String textoInstrucciones();
