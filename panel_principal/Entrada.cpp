#include "panel_principal/PanelPrincipal.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"

// How clips get into the main panel: dropped, or picked in the file chooser; and what the user is told
// about the files that cannot be queued.

juce::String motivoDeRechazo (const juce::String& ruta)
{
    // Dropped and chosen paths are absolute; anything else is not a file we can name.
    if (! juce::File::isAbsolutePath (ruta))
        return texto ("no es una ruta completa", "not a full path");

    const juce::File f (ruta);
    if (f.isDirectory())
        return texto ("es una carpeta", "it is a folder");
    if (! f.existsAsFile())
        return texto ("no existe", "not found");
    if (archivoAdmitido (f))
        return {};

    const auto extension = f.getFileExtension().fromFirstOccurrenceOf (".", false, false).toLowerCase();
    // Common audio and video types: refused only because this engine does not decode at all.
    static const juce::StringArray medios = juce::StringArray::fromTokens (
        "mp4;mov;m4v;mp3;m4a;aac;caf;mkv;webm;opus;ogg;oga;wma;avi;mts;m2ts;mpg;mpeg;3gp;flv;mxf;ac3;m4b;aifc;wv", ";", "");
    if (extension.isNotEmpty() && contenedoresDelMotor().isEmpty() && medios.contains (extension))
        return texto ("el motor instalado no lee este tipo", "the installed engine cannot read this type");
    return texto ("tipo de archivo no admitido", "file type not supported");
}

juce::String textoRechazados (const juce::StringArray& nombres, const juce::StringArray& motivos)
{
    if (nombres.isEmpty())
        return {};
    if (nombres.size() == 1)
        return texto ("No se añadió ", "Not added: ") + nombres[0] + ": " + motivos[0];

    juce::StringArray partes;
    for (int i = 0; i < juce::jmin (3, nombres.size()); ++i)
        partes.add (nombres[i] + " (" + motivos[i] + ")");
    if (nombres.size() > 3)
        partes.add (juce::String::fromUTF8 ("…"));
    return texto ("No se añadieron ", "Not added, ") + juce::String (nombres.size())
           + texto (" archivos: ", " files: ") + partes.joinIntoString (", ");
}

juce::String filtroSelector()
{
    // The desktop's dialog matches patterns by case, so both spellings are given.
    juce::StringArray patrones;
    for (const auto& e : extensionesAdmitidas())
    {
        patrones.add ("*." + e);
        patrones.add ("*." + e.toUpperCase());
    }
    return patrones.joinIntoString (";");
}

void PanelPrincipal::anadirArchivos (const juce::StringArray& rutas)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Clips added while nothing waits or works start a new run for the "2 of 5" count.
    if (trabajo == nullptr && enAjuste == 0 && pendientes.isEmpty())
        ++tanda;

    juce::StringArray nombres, motivos;
    for (const auto& ruta : rutas)
    {
        ClipEnCola fila;
        fila.id = ++ultimoId;
        fila.clip = juce::File::isAbsolutePath (ruta) ? juce::File (ruta) : juce::File();
        const auto motivo = motivoDeRechazo (ruta);
        if (motivo.isEmpty())
        {
            pendientes.add (fila.clip);
            fila.tanda = tanda;
        }
        else
        {
            const auto nombre = fila.clip != juce::File() ? fila.clip.getFileName() : ruta;
            nombres.add (nombre);
            motivos.add (motivo);
            fila.estado = ClipEnCola::Estado::rechazado;
            fila.mensaje = texto ("No se añadió: ", "Not added: ") + motivo;
            if (fila.clip == juce::File())
                continue;   // nothing to list by name
        }
        cola.push_back (fila);
    }

    siguiente();
    // Said after the next clip has started, so the start does not hide it.
    if (! nombres.isEmpty())
        lineaEstado.setText (textoRechazados (nombres, motivos), juce::dontSendNotification);
    actualizarLista();
}

void PanelPrincipal::abrirSelector()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (selector != nullptr)
        return;

    selector = std::make_unique<juce::FileChooser> (texto ("Añadir archivos", "Add files"), juce::File(),
                                                    filtroSelector(), true);
    const int opciones = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::canSelectMultipleItems;
    // The chooser belongs to this panel: destroying the panel closes it without calling back.
    selector->launchAsync (opciones, [this] (const juce::FileChooser& elegido)
    {
        // What the desktop's dialog printed is taken as paths even when the dialog failed; only files and
        // folders that exist are the user's choice.
        juce::StringArray rutas;
        for (const auto& f : elegido.getResults())
        {
            if (f.exists())
                rutas.add (f.getFullPathName());
            else
                juce::Logger::writeToLog ("selector: no existe " + f.getFullPathName());
        }
        // The chooser is released after its own callback has returned.
        juce::MessageManager::callAsync ([this, panelVivo = vivo]
        {
            if (*panelVivo)
                selector.reset();
        });
        if (! rutas.isEmpty())
            anadirArchivos (rutas);
    });
}
