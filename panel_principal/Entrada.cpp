#include "panel_principal/PanelPrincipal.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "archivos/EntradaMotor.h"
#include "archivos/MarcaResultado.h"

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
    // Refused before anything opens it: a FIFO would make the queue wait for a writer for ever.
    if (tipoDeClip (f) == TipoClip::especial)
        return texto ("no es un archivo normal (una FIFO, un dispositivo o un socket)",
                      "not a regular file (a FIFO, a device or a socket)");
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

    // Earlier results that came in with the clips (a whole folder selected) are left out, and said.
    const auto sinResultados = quitarResultadosAnteriores (rutas, [] (const juce::String& r)
    {
        return juce::File::isAbsolutePath (r) ? juce::File (r) : juce::File();
    });

    juce::StringArray nombres, motivos;
    for (const auto& ruta : sinResultados.quedan)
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
    juce::StringArray avisos;
    if (! nombres.isEmpty())
        avisos.add (textoRechazados (nombres, motivos));
    if (sinResultados.omitidos > 0)
        avisos.add (textoOmitidos (sinResultados.omitidos));
    if (! avisos.isEmpty())
        lineaEstado.setText (avisos.joinIntoString (". "), juce::dontSendNotification);
    actualizarLista();
}

void PanelPrincipal::abrirSelector()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (selector != nullptr || selectorEscritorio != nullptr)
        return;

    // The desktop's dialog, run here so that every name comes back intact; JUCE's own dialog without it.
    if (const auto zenity = programaSelector(); zenity != juce::File())
    {
        const auto orden = ordenSelector (zenity, texto ("Añadir archivos", "Add files"),
                                          texto ("Audio y vídeo", "Audio and video"), filtroSelector(), carpetaSelector);
        selectorEscritorio = std::make_unique<SelectorEscritorio> (orden, [this] (const EleccionSelector& e)
        {
            // The dialog's thread has finished; it is released after this callback has returned.
            juce::MessageManager::callAsync ([this, panelVivo = vivo]
            {
                if (*panelVivo)
                    selectorEscritorio.reset();
            });
            recibirEleccion (e);
        });
        return;
    }
    abrirSelectorPropio();
}

void PanelPrincipal::recibirEleccion (const EleccionSelector& e)
{
    using Estado = EleccionSelector::Estado;
    if (e.estado == Estado::cancelado)
        return;
    if (e.estado == Estado::fallo)
    {
        // Said, and the user still gets a chooser: the app's own.
        juce::Logger::writeToLog ("selector del escritorio: " + e.detalle);
        lineaEstado.setText (texto ("El selector de archivos del escritorio falló (", "The desktop's file chooser failed (")
                                 + e.detalle + texto ("); se abre el de la aplicación.", "); the app's own opens instead."),
                             juce::dontSendNotification);
        juce::MessageManager::callAsync ([this, panelVivo = vivo]
        {
            if (*panelVivo)
                abrirSelectorPropio();
        });
        return;
    }

    if (! e.rutas.isEmpty())
        carpetaSelector = juce::File (e.rutas[0]).getParentDirectory();
    anadirArchivos (e.rutas);
    if (e.noUtf8 > 0)
        lineaEstado.setText (texto ("No se añadieron ", "Not added: ") + juce::String (e.noUtf8)
                                 + texto (" archivos cuyo nombre no es texto UTF-8; cámbiales el nombre.",
                                          " files whose names are not UTF-8 text; rename them."),
                             juce::dontSendNotification);
}

void PanelPrincipal::abrirSelectorPropio()
{
    if (selector != nullptr || selectorEscritorio != nullptr)
        return;

    // JUCE's own dialog (drawn by the app) when the desktop's is missing or failed: JUCE would otherwise
    // start the desktop's again, with the separator that splits names.
    const bool escritorio = programaSelector() == juce::File();
    selector = std::make_unique<juce::FileChooser> (texto ("Añadir archivos", "Add files"), carpetaSelector,
                                                    filtroSelector(), escritorio);
    const int opciones = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::canSelectMultipleItems;
    // The chooser belongs to this panel: destroying the panel closes it without calling back.
    selector->launchAsync (opciones, [this] (const juce::FileChooser& elegido)
    {
        // Only files and folders that exist are the user's choice.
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
        {
            carpetaSelector = juce::File (rutas[0]).getParentDirectory();
            anadirArchivos (rutas);
        }
    });
}
