/*
 * Resolves the application's folders and probes the engine from the current environment and disk
 * contents. The user paths grow from carpetaXdg; carpetaEstudio prefers the user's engine folder
 * to a system one, and the Python and script paths hang from it unless a variable overrides
 * either. The capability probes search the script's text for option names, without starting the
 * engine. Clip admission joins the fixed audio list with the containers that same text declares.
 * Since nothing is cached, two consecutive calls may disagree when an install happens between
 * them.
 */
#include "ajustes/Instalacion.h"
#include "ajustes/Entorno.h"

namespace
{
    // An XDG base folder: its variable when it holds an absolute path, else the default under home.
    // Relative values are ignored, as the XDG base directory rules ask.
    juce::File carpetaXdg (const char* nombre, const char* porDefecto)
    {
        const auto valor = variableEntorno (nombre);
        if (valor.startsWithChar ('/'))
            return juce::File (valor);
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (porDefecto);
    }

    // The "Velora Voz/Estudio" folders of $XDG_DATA_DIRS, in order; relative entries are skipped.
    juce::Array<juce::File> carpetasEstudioDelSistema()
    {
        auto lista = variableEntorno ("XDG_DATA_DIRS");
        if (lista.isEmpty())
            lista = "/usr/local/share:/usr/share";

        juce::Array<juce::File> carpetas;
        for (const auto& carpeta : juce::StringArray::fromTokens (lista, ":", ""))
            if (carpeta.startsWithChar ('/'))
                carpetas.add (juce::File (carpeta).getChildFile ("Velora Voz").getChildFile ("Estudio"));
        return carpetas;
    }

    juce::File carpetaEstudioDelSistema()
    {
        for (const auto& estudio : carpetasEstudioDelSistema())
            if (estudio.isDirectory())
                return estudio;
        return {};
    }

    // A missing script reads as empty text, so the probes that search it answer no instead of
    // failing.
    juce::String textoDelScript()
    {
        const auto script = archivoScript();
        return script.existsAsFile() ? script.loadFileAsString() : juce::String();
    }
}

juce::File carpetaDatos()          { return carpetaXdg ("XDG_DATA_HOME", ".local/share").getChildFile ("Velora Voz"); }
juce::File archivoPreferencias()   { return carpetaDatos().getChildFile ("estudio.json"); }
juce::File lanzadorResolve()       { return carpetaDatos().getChildFile ("Velora Voice Studio para Resolve"); }
juce::File lanzadorAntiguo()       { return carpetaDatos().getChildFile ("Velora Voz Estudio para Resolve"); }
juce::File carpetaTrabajo()        { return carpetaXdg ("XDG_CACHE_HOME", ".cache").getChildFile ("VeloraVozEstudio"); }

juce::File carpetaEstudio()
{
    const auto delUsuario = carpetaDatos().getChildFile ("Estudio");
    if (delUsuario.isDirectory())
        return delUsuario;

    // With neither folder present the result is the user path, although it does not exist; callers
    // have to check for the files they need.
    const auto delSistema = carpetaEstudioDelSistema();
    return delSistema != juce::File() ? delSistema : delUsuario;
}

juce::File archivoPython()
{
    const auto ruta = variableEntorno ("VELORA_ESTUDIO_PYTHON");
    return ruta.isNotEmpty() ? juce::File (ruta) : carpetaEstudio().getChildFile ("python/bin/python3");
}

juce::File archivoScript()
{
    const auto ruta = variableEntorno ("VELORA_ESTUDIO_SCRIPT");
    return ruta.isNotEmpty() ? juce::File (ruta) : carpetaEstudio().getChildFile ("velora_estudio.py");
}

juce::File carpetaModelos()        { return carpetaEstudio().getChildFile ("modelos"); }

juce::File instaladorMotor()
{
    auto candidatos = carpetasEstudioDelSistema();

    // An install under a prefix that is not in $XDG_DATA_DIRS still has its package beside "bin".
    const auto carpetaEjecutable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // For an executable in /opt/x/bin this adds /opt/x/share/Velora Voz/Estudio, after the listed
    // folders so that those win.
    candidatos.add (carpetaEjecutable.getSiblingFile ("share").getChildFile ("Velora Voz").getChildFile ("Estudio"));

    for (const auto& estudio : candidatos)
        if (estudio.getChildFile ("instalar").existsAsFile())
            return estudio.getChildFile ("instalar");

    // Run from a build folder inside the source tree (build/, build/tests/ ...).
    auto carpeta = carpetaEjecutable;
    // At most three folders are tried: from build/tests/ these are tests, build and the source
    // root. The file system root is its own parent, which ends the climb early.
    for (int nivel = 0; nivel < 3 && carpeta != carpeta.getParentDirectory(); ++nivel, carpeta = carpeta.getParentDirectory())
    {
        const auto instalar = carpeta.getChildFile ("paquete_estudio").getChildFile ("instalar");
        if (instalar.existsAsFile() && carpeta.getChildFile ("paquete_estudio/velora_estudio.py").existsAsFile())
            return instalar;
    }
    return {};
}

// Each path has its own override, so the two files may come from different installs and finding
// one says nothing about the other.
bool motorInstalado()
{
    return archivoPython().existsAsFile() && archivoScript().existsAsFile();
}

bool limpiadorDisponible (const juce::String& limpiador)
{
    // Needs no model file, so it is reported available even when no engine is installed.
    if (limpiador == "rapido")
        return true;

    // Models are sought beside the script in use, so VELORA_ESTUDIO_SCRIPT moves this lookup,
    // while carpetaModelos ignores it. Any other name than "v1" maps to the second file.
    const auto modelo = archivoScript().getParentDirectory().getChildFile ("modelos")
                            .getChildFile (limpiador == "v1" ? "denoiser.safetensors" : "reuse_la.onnx");
    if (! modelo.existsAsFile())
        return false;

    return textoDelScript().contains ("--limpiador");
}

// A plain text search, as in the probes below: the option counts wherever the script mentions it.
bool motorAdmitePistas()
{
    return textoDelScript().contains ("--pistas");
}

bool motorAdmiteSonoridad()    { return textoDelScript().contains ("--sonoridad"); }
bool motorAdmiteNucleos()      { return textoDelScript().contains ("--nucleos"); }
bool motorAdmiteServir()       { return textoDelScript().contains ("--servir"); }

juce::StringArray contenedoresDelMotor()
{
    const auto texto = textoDelScript();
    if (! texto.contains ("def decodificar"))
        return {};

    // The literal is read as text, never run: quoted tokens up to the closing bracket.
    const auto inicio = texto.indexOf ("CONTENEDORES = (");
    // A missing literal or closing bracket leaves fin at -1, so the test below fails and the
    // default list is used.
    const auto fin = inicio < 0 ? -1 : texto.indexOfChar (inicio, ')');
    juce::StringArray lista;
    if (fin > inicio)
    {
        juce::StringArray partes;
        // 16 is the length of "CONTENEDORES = (", so the cut starts right after the bracket.
        partes.addTokens (texto.substring (inicio + 16, fin), ",", "");
        for (auto parte : partes)
        {
            // Trimmed before unquoting because spaces around the quotes would hide them: ' ".MP4"'
            // ends as "mp4" once the dot goes.
            parte = parte.trim().unquoted().trim().toLowerCase();
            if (parte.startsWithChar ('.'))
                parte = parte.substring (1);
            // A trailing comma leaves an empty token, which containsOnly alone would accept.
            if (parte.isNotEmpty() && parte.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789"))
                lista.addIfNotAlreadyThere (parte);
        }
    }
    if (lista.isEmpty())
        lista.addTokens (extensionesContenedor, ";", "");
    return lista;
}

juce::StringArray extensionesAdmitidas()
{
    auto lista = juce::StringArray::fromTokens (extensionesAudio, ";", "");
    for (const auto& e : contenedoresDelMotor())
        lista.addIfNotAlreadyThere (e);
    return lista;
}

bool archivoAdmitido (const juce::File& clip)
{
    if (! clip.existsAsFile())
        return false;
    // Tested first, so plain audio is admitted without reading the script or needing an engine.
    if (clip.hasFileExtension (extensionesAudio))
        return true;
    // The engine's list has no dots and is lower case, so "clip.MOV" must become "mov" to match.
    const auto extension = clip.getFileExtension().fromFirstOccurrenceOf (".", false, false).toLowerCase();
    return extension.isNotEmpty() && contenedoresDelMotor().contains (extension);
}

void limpiarAjustesAntiguos (juce::Time ahora)
{
    const auto trabajo = carpetaTrabajo();
    if (! trabajo.isDirectory())
        return;

    const auto corte = ahora - juce::RelativeTime::hours (24);

    for (const auto& carpeta : trabajo.findChildFiles (juce::File::findDirectories, false, "ajuste-*",
                                                       juce::File::FollowSymlinks::no))
    {
        // A link named like an adjust folder may point anywhere; it is not ours to delete.
        if (carpeta.isSymbolicLink() || ! carpeta.getFileName().startsWith ("ajuste-"))
            continue;

        // Strictly older: a folder exactly 24 hours old stays. The false argument keeps the
        // deletion from following links inside the folder, and one that cannot be deleted is left
        // for a later call.
        if (carpeta.getLastModificationTime() < corte)
            carpeta.deleteRecursively (false);
    }
}
