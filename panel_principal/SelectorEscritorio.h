#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// The desktop's file chooser (zenity), run by the app itself. JUCE starts it with ":" as the separator of
// the names it returns, so a name holding ":" came back split (and a file of the other name could be taken
// instead); here the separator is "//", which never occurs inside the absolute path of a file (a name holds
// no "/", a path no empty part). Its output is read only when it ended well and holds absolute paths: a
// dialog that failed (an error, a crash) is told apart from one the user cancelled.

// What the dialog gave.
struct EleccionSelector
{
    enum class Estado { elegidos, cancelado, fallo };
    Estado estado = Estado::fallo;
    juce::StringArray rutas;        // elegidos: the chosen files, as absolute paths
    int noUtf8 = 0;                 // chosen names left out because they are not UTF-8 text
    juce::String detalle;           // fallo: what went wrong, for the user (interface language)
};

inline constexpr const char* separadorSelector = "//";

// The dialog's result from how it ended (`estado` as waitpid reports it) and what it printed on standard
// output and standard error. Stateless.
EleccionSelector leerEleccion (int estado, const juce::MemoryBlock& salida, const juce::String& errores);

// zenity on PATH, or an empty file when there is none.
juce::File programaSelector();

// The dialog's command line: several files, the separator above, a title, one filter named `nombreFiltro`
// with `patrones` ("*.wav;*.WAV;…") and one for every file, starting in `carpeta` when it is a folder.
juce::StringArray ordenSelector (const juce::File& programa, const juce::String& titulo, const juce::String& nombreFiltro,
                                 const juce::String& patrones, const juce::File& carpeta);

// One dialog, run on a thread of its own; `alTerminar` runs once on the message thread with the result
// (not after this object has gone). Destroying it closes the dialog. Built and destroyed on the message thread.
class SelectorEscritorio final : private juce::Thread
{
public:
    SelectorEscritorio (juce::StringArray orden, std::function<void (const EleccionSelector&)> alTerminar);
    ~SelectorEscritorio() override;

private:
    void run() override;

    const juce::StringArray orden;
    const std::function<void (const EleccionSelector&)> alTerminar;
    const std::shared_ptr<std::atomic<bool>> vivo = std::make_shared<std::atomic<bool>> (true);
    std::atomic<int> proceso { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorEscritorio)
};
