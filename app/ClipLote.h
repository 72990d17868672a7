#pragma once

#include "motor/Informe.h"
#include "motor/RitmoTrabajo.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConsolaLote;
class Trabajo;
struct NecesidadDisco;

// One clip of a batch on its way to its result: checked, given a work folder of its own, run by its engine job
// (and a remix when the request needs one), then, when its turn comes, converted into the promised format and
// moved into place. Several may be under way at once; what each would tell the console is kept, in order,
// until the batch lets it speak (so the output reads as if the clips ran one after another). Message thread
// only; the destructor stops its jobs and removes its work folder.
class ClipLote final
{
public:
    // What every clip of the batch is asked for.
    struct Peticion
    {
        juce::String modo = "estudio";
        juce::String limpiador;         // empty: the saved choice
        juce::String sonoridad;         // empty: the saved choice
        juce::String formato = "wav";
        double intensidad = 100.0, fondo = 0.0;
        bool remezclar = false;         // stems and a remix (a background above 0, or less than the whole voice)
        juce::File carpetaSalida;       // empty: beside each clip
        std::function<bool()> seguir;   // false once the batch is interrupted
        juce::StringArray* carpetasLimpias = nullptr;   // result folders already cleared of killed runs' temporaries
        const double* segundosEntrega = nullptr;        // what saving a result has taken so far, on average
    };

    enum class Final { ninguno, listo, fallo, cancelado };

    ClipLote (int numero, juce::File clip, const Peticion& peticion);
    ~ClipLote();

    // Checks the clip and starts its engine job; a clip that cannot start is failed at once.
    void empezar();

    // Once per turn of the batch's loop: a finished job starts the remix or makes the clip ready to deliver.
    void avanzar();

    // Its turn to be delivered: the result is converted into the promised format and moved into place under
    // the next free name (blocking file work).
    void entregar();

    // Stops its jobs; it ends as cancelled.
    void cancelar();

    bool empezado() const noexcept          { return arrancado; }
    bool trabajando() const noexcept;       // an engine job of it has not ended yet
    bool listoParaEntregar() const noexcept { return preparado && final == Final::ninguno; }
    bool terminado() const noexcept         { return final != Final::ninguno; }

    // What it would tell the console, kept in order (each stage, each new tenth, notes, its outcome); the
    // batch replays it when the clip has the floor, with the batch's time left for progress lines (0 when
    // replayed late). The same lines whatever else runs at the same time.
    using Linea = std::function<void (ConsolaLote&, double segundosLote)>;
    std::vector<Linea> tomarSalida();

    const int numero;
    const juce::File clip;
    Final final = Final::ninguno;
    juce::File resultado;                   // once in place
    juce::String mensaje;                   // the failure message
    std::optional<InformeClip> informe;     // the engine's report of its result
    double fraccion = 0.0;                  // of the whole clip, remix included
    juce::String etapa;                     // in the interface language
    RitmoTrabajo ritmo;                     // seconds of the steady clock (milliseconds / 1000)
    double segundos = 0.0;                  // the clip's length (0 when unknown)

    // Seconds left for this clip at `ahoraMs` (the high-resolution counter), 0 while there is no estimate:
    // its engine's pace, and the time saving a result has taken so far.
    double restante (double ahoraMs) const;
    double preparadoMs = 0.0;               // when its engine's work was through

private:
    void fallar (const juce::String& m);
    void avisar (const juce::String& nota);
    void guardarProgreso();
    void empezarMezcla();
    void conectar (Trabajo& t, double desde, double hasta);
    std::vector<NecesidadDisco> necesidades();
    bool moverSinCopiar (const juce::File& destino);

    const Peticion& peticion;
    juce::File carpeta;                     // its work folder
    juce::File entradaMotor;
    juce::File origen;                      // the file that becomes the result
    bool conPistas = false;
    bool arrancado = false, preparado = false, cancelado = false;
    std::unique_ptr<Trabajo> principal, mezcla;
    bool finPrincipal = false, finMezcla = false, okPrincipal = false, okMezcla = false;
    juce::String mensajePrincipal, mensajeMezcla;
    std::vector<Linea> salida;
    int decimaGuardada = -1;
    juce::String etapaGuardada;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipLote)
};
