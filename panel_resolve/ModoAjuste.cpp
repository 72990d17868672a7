#include "panel_resolve/ModoAjuste.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "pistas/LectorSeguro.h"

#include <juce_audio_formats/juce_audio_formats.h>

juce::String nombreModoAjuste (int modoAjuste)
{
    switch (modoAjuste)
    {
        case ajustePreguntar:  return "preguntar";
        case ajusteAutomatico: return "automatico";
        default:               return "directo";
    }
}

int decidirModoAjuste (const DatosAjuste& d)
{
    if (! d.admitePistas)
        return ajusteDirecto;
    // Written so that a NaN length also goes directo.
    if (! (d.duracion > 0.0 && d.duracion <= duracionMaximaAjuste))
        return ajusteDirecto;
    if (! d.carpetaCreada)
        return ajusteDirecto;
    if (d.bytesLibres < espacioMinimoAjuste)
        return ajusteDirecto;
    if (d.ajustarAlTerminar)
        return ajustePreguntar;
    if (d.fondo > 0.0)
        return ajusteAutomatico;
    if (d.modo == "estudio" && d.intensidad < 100.0)
        return ajusteAutomatico;
    return ajusteDirecto;
}

double duracionDeClip (const juce::File& clip)
{
    const auto lector = abrirLectorAudio (clip);
    if (lector == nullptr || ! (lector->sampleRate > 0.0))
        return 0.0;
    return static_cast<double> (lector->lengthInSamples) / lector->sampleRate;
}

int elegirModoAjuste (const juce::File& entrada, const juce::String& modo)
{
    // Facts are gathered in the rule's order and only as far as needed: the defaults of DatosAjuste all
    // lead to directo, so stopping early decides the same as gathering everything (without making a
    // work folder for an engine that cannot use it).
    DatosAjuste d;
    d.modo = modo;

    d.admitePistas = motorAdmitePistas();
    if (! d.admitePistas)
        return decidirModoAjuste (d);

    d.duracion = duracionDeClip (entrada);
    if (! (d.duracion > 0.0 && d.duracion <= duracionMaximaAjuste))
        return decidirModoAjuste (d);

    const auto trabajo = carpetaTrabajo();
    d.carpetaCreada = trabajo.createDirectory().wasOk() && trabajo.isDirectory();
    if (! d.carpetaCreada)
        return decidirModoAjuste (d);

    d.bytesLibres = trabajo.getBytesFreeOnVolume();
    d.ajustarAlTerminar = ajustarAlTerminar();
    d.fondo = valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0);
    d.intensidad = valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0);
    return decidirModoAjuste (d);
}
