#pragma once

#include "archivos/CarpetaMotor.h"
#include "archivos/EntradaMotor.h"
#include "motor/Trabajo.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// The hand-over of the Resolve panel's run: the run's work folder (the engine's unadjusted result and its
// stems), the remix job, and putting the chosen result into the destination with one atomic rename
// (archivos/Entrega.h). The panel owns it and hears from it through `alEntregado`. Message thread, except
// the copy itself, which runs on a short-lived background task carrying the panel's `vivo` flag.
class ControlEntrega final
{
public:
    // `alEntregado` (message thread) is told once per hand-over whether the destination now holds the result,
    // with the note the summary should carry (why the adjustment was not applied), or an empty one, and on a
    // failure the message that says why when it is known (an engine result that is not usable), else empty.
    ControlEntrega (juce::File entrada, juce::File destino, juce::String modo,
                    std::shared_ptr<std::atomic<bool>> vivo,
                    std::function<void (bool ok, const juce::String& nota, const juce::String& fallo)> alEntregado);
    ~ControlEntrega();

    // A new work folder ("ajuste-<uuid>" in the app's work folder); false, with none, when it cannot be made.
    bool crearCarpeta();
    bool conCarpeta() const noexcept        { return carpetaAjuste != juce::File(); }
    const juce::File& carpeta() const noexcept   { return carpetaAjuste; }
    // Removes the work folder and everything in it; the jobs that write into it must be gone.
    void borrarCarpeta();

    juce::File resultadoSinAjustar() const;     // the engine's result in the work folder
    juce::File resultadoMezcla() const;         // where a remix writes before it is handed over

    // Without a work folder (no adjusting) the engine writes into a folder of its own beside the destination
    // (archivos/CarpetaMotor.h), never over the destination itself; false, with the errno, when it cannot be
    // made there. entregarJunto then checks what it left and puts it in place with one rename.
    bool crearJunto (int& error);
    bool conJunto() const noexcept          { return junto != nullptr; }
    juce::File resultadoJunto() const;

    // How the engine of this run reads the clip: a read-only copy in the work folder or the folder beside the
    // destination (a reflink made now where the disk shares blocks; else a copy copiarLectura makes), or the
    // clip itself when the disk has no room for a copy (checked unchanged before anything is handed over).
    // Call after crearCarpeta or crearJunto.
    const LecturaDelMotor& prepararLectura();
    // The copy prepararLectura left to make: blocking, for a background thread; empty when it is made (or
    // none was needed), else the message to end the run with. The copy's path is handed over, not this object.
    static juce::String copiarLectura (const juce::File& clip, const LecturaDelMotor& lectura, const juce::File& carpeta);

    // Hands over the result the engine left beside the destination (no adjusting): checked, then renamed over
    // the destination; the panel hears through alEntregado. It may be cancelled until the rename.
    void entregarJunto();
    bool entregandoJunto() const noexcept   { return cancelarJunto != nullptr; }
    void cancelarEntregaJunto();

    // Hands over the result with the intensity and background chosen (0..100): the unadjusted result when
    // they change nothing, else a remix by the engine, itself handed over like a copy. `conRonda` false (no
    // engine run behind the panel, scripted states): nothing is handed over.
    void aplicar (double intensidad, double fondo, bool conRonda);
    // Hands over the unadjusted result; `nota` goes with it to the summary.
    void copiarResultado (const juce::String& nota);
    bool aplicando() const noexcept         { return enCurso; }

    // No notification of the remix arrives any more; detener also destroys it, which stops its engine.
    void silenciar();
    void detener();

    const Trabajo* mezcla() const noexcept  { return trabajoMezcla.get(); }

private:
    void mezclaTermino (bool ok, const juce::String& mensaje);
    void entregar (const juce::File& origen, const juce::String& nota);
    void entregado (bool ok, const juce::String& nota, const juce::String& fallo);

    const juce::File entrada, destino;
    const juce::String modo;
    const std::shared_ptr<std::atomic<bool>> vivo;
    std::function<void (bool, const juce::String&, const juce::String&)> alEntregado;
    juce::File carpetaAjuste;
    std::shared_ptr<CarpetaMotor> junto;
    LecturaDelMotor lectura;
    std::shared_ptr<std::atomic<bool>> cancelarJunto;   // set while entregarJunto's task runs
    std::unique_ptr<Trabajo> trabajoMezcla;
    bool enCurso = false;

    friend struct AccesoPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlEntrega)
};
