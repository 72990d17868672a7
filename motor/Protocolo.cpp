/*
 * Turns the engine's output lines into typed records, and stage texts and time estimates into what
 * the user reads. One function classifies a line by its leading keyword; the text of a stage line
 * can then go through the translation, which works by prefix too. Nothing here fails on unknown
 * input: an unmatched line keeps the type `ninguna`, and an unmatched stage text comes back as it
 * was. The overloads without a language flag ask the application's setting and hand over to the
 * ones that take it.
 */
#include "motor/Protocolo.h"

#include "ajustes/Idioma.h"
#include "ajustes/JsonAcotado.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String u8 (const char* texto)    { return juce::String::fromUTF8 (texto); }

    // Cuts at the first space only, so later spaces stay: "ERROR sin memoria libre" gives "sin
    // memoria libre".
    juce::String restoTrasEspacio (const juce::String& linea)
    {
        return linea.fromFirstOccurrenceOf (" ", false, false);
    }
}

LineaMotor interpretarLinea (const juce::String& lineaLeida)
{
    // Trimming also strips the space after a bare keyword, so "ETAPA " becomes "ETAPA", misses its
    // prefix below and stays `ninguna`.
    const auto linea = lineaLeida.trim();
    LineaMotor r;

    if (linea.startsWith ("PROGRESO "))
    {
        // Not String::getDoubleValue: JUCE's reader overflows an int on a long exponent ("1e9999999999").
        // A value that is not a finite number (nan, inf, beyond a double) says nothing: the line is ignored.
        if (const auto valor = json_acotado::numero (juce::var (restoTrasEspacio (linea))))
        {
            r.tipo = TipoLinea::progreso;
            r.valor = *valor;
        }
    }
    else if (linea.startsWith ("ETAPA "))
    {
        r.tipo = TipoLinea::etapa;
        r.texto = restoTrasEspacio (linea);
    }
    else if (linea.startsWith ("LISTO"))
    {
        // No space is needed after this keyword, and whatever follows it is dropped: `texto` stays
        // empty.
        r.tipo = TipoLinea::listo;
    }
    else if (linea.startsWith ("PISTAS ok"))
    {
        r.tipo = TipoLinea::pistas;
    }
    else if (linea.startsWith ("ERROR "))
    {
        r.tipo = TipoLinea::error;
        r.texto = restoTrasEspacio (linea);
    }
    else if (linea.startsWith ("INFORME "))
    {
        r.tipo = TipoLinea::informe;
        r.texto = restoTrasEspacio (linea);
    }
    return r;
}

juce::String etapaEsperando()
{
    return u8 ("Esperando a que termine el otro clip\xe2\x80\xa6");
}

juce::String traducirEtapa (const juce::String& etapa)
{
    return traducirEtapa (etapa, velora::enEspanol());
}

juce::String traducirEtapa (const juce::String& etapa, bool espanol)
{
    if (espanol)
        return etapa;

    // This prefix has to match the text of etapaEsperando(), which is Spanish in both languages
    // and is translated only here.
    if (etapa.startsWith ("Esperando a que termine"))
        return u8 ("Waiting for the other clip to finish\xe2\x80\xa6");
    if (etapa.startsWith ("Cargando el modelo"))
        return "Loading the studio model";
    if (etapa.startsWith ("Limpiando el ruido"))
        return u8 ("Removing the noise\xe2\x80\xa6");
    if (etapa.startsWith ("Regenerando la voz"))
        return "Rebuilding the voice, studio style";
    if (etapa.startsWith ("Uniendo con los agudos"))
        return "Blending with the real highs and checking";

    if (etapa.startsWith (u8 ("El guardián usó la versión natural en ")))
    {
        // "... natural en 12 % del clip" leaves "12 %".
        const auto parte = etapa.fromFirstOccurrenceOf (" natural en ", false, false)
                                .upToFirstOccurrenceOf (" del clip", false, false);
        return "The safeguard used the natural version on " + parte + " of the clip";
    }

    // The closing parenthesis in both patterns keeps a "canal" elsewhere in the text, as in a file
    // name, from being replaced: "Leyendo voz.wav (2 canales)" becomes "Reading voz.wav (2
    // channels)".
    if (etapa.startsWith ("Leyendo "))
        return "Reading " + etapa.fromFirstOccurrenceOf ("Leyendo ", false, false)
                                 .replace (" canales)", " channels)")
                                 .replace (" canal)", " channel)");

    if (etapa.startsWith ("Los canales son distintos"))
        return "The channels are different: each one is enhanced separately";

    if (etapa.startsWith ("Se sustituyeron por silencio "))
    {
        const auto cuantas = etapa.fromFirstOccurrenceOf ("por silencio ", false, false)
                                  .upToFirstOccurrenceOf (" ", false, false);
        return "Replaced " + cuantas + " samples that were not audio (NaN, infinite or absurdly large) with silence";
    }

    // A stage without a translation is shown in Spanish rather than left blank.
    return etapa;
}

juce::String textoTiempoRestante (double segundos)
{
    return textoTiempoRestante (segundos, velora::enEspanol());
}

juce::String textoTiempoRestante (double segundos, bool espanol)
{
    // RitmoTrabajo::restante gives 0 for "no estimate", which would read here as almost done, so
    // callers must filter it out first.
    if (segundos < 8.0)
        return espanol ? "Termina en unos segundos" : "Done in a few seconds";

    if (segundos < 55.0)
    {
        // Rounded to steps of 5: 12 s reads as 10 and 54 s as 55. The integer type keeps decimals
        // out of the text.
        const auto n = juce::String (static_cast<juce::int64> (std::round (segundos / 5.0)) * 5);
        return espanol ? "Faltan unos " + n + " s" : "About " + n + " s left";
    }

    // Capped: an endless estimate must neither overflow the count nor read as "1 minute".
    const auto m = static_cast<juce::int64> (std::round (std::min (segundos, 6.0e7) / 60.0));
    // 90 s is 1.5 minutes and rounds to 2; from 55 s to just under 90 s the count is 1 and takes
    // the singular text below.
    if (m > 1)
        return espanol ? "Faltan unos " + juce::String (m) + " minutos" : "About " + juce::String (m) + " minutes left";

    return espanol ? "Falta cerca de 1 minuto" : "About 1 minute left";
}
