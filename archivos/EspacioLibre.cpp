/*
 * Adds up what a job will write on each file system and compares it with the space left there.
 * faltaEspacio groups the needs by device number, asks bytesLibres once for each group and words a
 * message for the first that falls short. Folders that do not exist yet are answered for by their
 * nearest existing parent. What cannot be measured is passed over, so an empty answer does not
 * promise room.
 */
#include "archivos/EspacioLibre.h"

#include "ajustes/Idioma.h"
#include "ajustes/Numeros.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace
{
    // The folder itself, or the nearest parent that exists (a result folder may not be made yet).
    juce::File existente (juce::File carpeta)
    {
        // The root is its own parent, which ends the climb there. The limit of 64 steps bounds it
        // whatever the path looks like.
        for (int i = 0; i < 64 && ! carpeta.isDirectory() && carpeta != carpeta.getParentDirectory(); ++i)
            carpeta = carpeta.getParentDirectory();
        return carpeta;
    }

    bool dispositivo (const juce::File& carpeta, dev_t& d)
    {
        struct stat s {};
        if (::stat (existente (carpeta).getFullPathName().toRawUTF8(), &s) != 0)
            return false;
        // `d` is written only on success; a caller must not read it after false.
        d = s.st_dev;
        return true;
    }
}

juce::int64 bytesLibres (const juce::File& carpeta)
{
    struct statvfs v {};
    if (::statvfs (existente (carpeta).getFullPathName().toRawUTF8(), &v) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for root, and f_frsize is the unit it is counted in.
    // Both are widened before multiplying, so the product is made in 64 bits.
    return static_cast<juce::int64> (v.f_bavail) * static_cast<juce::int64> (v.f_frsize);
}

juce::String textoTamano (juce::int64 bytes, bool espanol)
{
    // Negative sizes read as 0 B. Only gigabytes keep a decimal: 2140000000 gives 2.1 GB, while
    // 12400 gives 12 kB.
    const double b = static_cast<double> (juce::jmax<juce::int64> (bytes, 0));
    if (b >= 1.0e9)   return textoDecimal (b / 1.0e9, 1, espanol) + " GB";
    if (b >= 1.0e6)   return juce::String (juce::roundToInt (b / 1.0e6)) + " MB";
    if (b >= 1.0e3)   return juce::String (juce::roundToInt (b / 1.0e3)) + " kB";
    return juce::String (static_cast<juce::int64> (b)) + " B";
}

juce::String faltaEspacio (const std::vector<NecesidadDisco>& necesidades)
{
    return faltaEspacio (necesidades, velora::enEspanol());
}

juce::String faltaEspacio (const std::vector<NecesidadDisco>& necesidades, bool espanol)
{
    struct Disco
    {
        dev_t id;
        juce::File carpeta;     // the first folder named for it
        juce::int64 bytes;
    };
    std::vector<Disco> discos;
    for (const auto& n : necesidades)
    {
        dev_t d {};
        // A need of nothing, or a folder whose device cannot be told, takes no part in the sums.
        if (n.bytes <= 0 || ! dispositivo (n.carpeta, d))
            continue;
        bool visto = false;
        for (auto& disco : discos)
            if (disco.id == d)
            {
                // Needs on one device share its free space: 3 GB and 2 GB with 4 GB free would
                // each fit alone, but their sum of 5 GB does not.
                disco.bytes += n.bytes;
                visto = true;
            }
        if (! visto)
            discos.push_back ({ d, n.carpeta, n.bytes });
    }

    for (const auto& disco : discos)
    {
        const auto libres = bytesLibres (disco.carpeta);
        // Needing exactly what is free passes. An unknown amount (-1) does not hold the job back.
        if (libres < 0 || libres >= disco.bytes)
            continue;
        const auto donde = existente (disco.carpeta).getFullPathName();
        return espanol ? "no hay espacio en el disco para este clip: necesita unos " + textoTamano (disco.bytes, true)
                             + " en " + donde + " y quedan " + textoTamano (libres, true) + " libres; el clip quedó como estaba."
                       : "not enough disk space for this clip: it needs about " + textoTamano (disco.bytes, false)
                             + " in " + donde + " and " + textoTamano (libres, false) + " are free; the clip was left as it was.";
    }
    return {};
}
