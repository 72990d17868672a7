/*
 * Builds the closing texts of a run in the interface language. Notes and messages can arrive with
 * or without a full stop, so they pass through sinPuntosFinales before punctuation is added, which
 * keeps stops from doubling when texts are joined.
 */
#include "panel_resolve/Resumen.h"
#include "ajustes/Idioma.h"
#include "panel_resolve/ModoAjuste.h"

juce::String sinPuntosFinales (const juce::String& texto)
{
    auto t = texto.trimEnd();
    // Trimming after each dropped stop also catches spaced ones: "Done. . " becomes "Done". A text
    // of nothing but stops ends up empty.
    while (t.endsWithChar ('.'))
        t = t.dropLastCharacters (1).trimEnd();
    return t;
}

juce::String resumenExito (bool destinoEsEntrada, const juce::File& destino, const juce::String& aviso,
                           const juce::String& cifras)
{
    auto r = destinoEsEntrada
               ? texto ("Resolve pone la versión mejorada encima del clip.",
                        "Resolve places the enhanced version on top of the clip.")
               : texto ("Guardado: ", "Saved: ") + destino.getFileName();
    if (aviso.isNotEmpty())
        r << "\n" << sinPuntosFinales (aviso) << ".";
    else if (cifras.isNotEmpty())
        r << "\n" << cifras;   // figures, not a sentence: no full stop
    return r;
}

juce::String resumenFallo (bool cancelado, const juce::String& mensaje)
{
    if (cancelado)
        return texto ("El clip quedó como estaba.", "The clip was left as it was.");
    // Some engine messages already say the clip was left alone; the summary does not say it twice.
    if (mensaje.containsIgnoreCase (juce::String::fromUTF8 ("quedó como estaba"))
        || mensaje.containsIgnoreCase ("left as it was"))
        return sinPuntosFinales (mensaje) + ".";
    // "Engine error." becomes "Engine error.", then the reassurance on a line of its own.
    return sinPuntosFinales (mensaje) + texto (".\nEl clip quedó como estaba.", ".\nThe clip was left as it was.");
}

bool esMensajeCancelado (const juce::String& mensaje)
{
    // The comparison is case-sensitive and uses the language at the time of the call, so a message
    // made before a language change is not recognised.
    return mensaje.startsWith (velora::enEspanol() ? "Cancelado" : "Canceled");
}

juce::String notaSinAjuste (int motivo)
{
    if (motivo == clipDemasiadoLargo)
    {
        const auto minutos = juce::String (juce::roundToInt (duracionMaximaAjuste / 60.0));
        return texto ("No se aplicó el ajuste guardado: el clip dura más de ", "The saved adjustment wasn't applied: the clip is longer than ")
               + minutos + texto (" minutos", " minutes");
    }
    if (motivo == pocoEspacio)
    {
        const auto gigas = juce::String (espacioMinimoAjuste / (1024 * 1024 * 1024));
        return texto ("No se aplicó el ajuste guardado: hacen falta ", "The saved adjustment wasn't applied: it needs ")
               + gigas + texto (" GB libres en el disco", " GB of free disk space");
    }
    return {};
}

juce::String unirNotas (const juce::String& a, const juce::String& b)
{
    // A lone note is returned untouched, with whatever stop it has. Two are joined with the last
    // one left open: "A." and "B." give "A. B", and resumenExito closes it.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? b : a;
    return sinPuntosFinales (a) + ". " + sinPuntosFinales (b);
}
