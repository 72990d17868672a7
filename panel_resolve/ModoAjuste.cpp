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

int motivoSinAjuste (const DatosAjuste& d)
{
    const bool cambiaria = d.fondo > 0.0 || (d.modo == "estudio" && d.intensidad < 100.0);
    if (! d.admitePistas || ! cambiaria)
        return sinMotivo;
    if (d.duracion > duracionMaximaAjuste)
        return clipDemasiadoLargo;
    if (d.duracion > 0.0 && d.carpetaCreada && d.bytesLibres < espacioMinimoAjuste)
        return pocoEspacio;
    return sinMotivo;
}

int elegirModoAjuste (const juce::File& entrada, const juce::String& modo, int* motivo)
{
    // Facts are gathered in the rule's order and only as far as needed: the defaults of DatosAjuste all
    // lead to directo, so stopping early decides the same as gathering everything (without making a
    // work folder for an engine that cannot use it).
    DatosAjuste d;
    d.modo = modo;
    const auto leerPreferencias = [&d]
    {
        d.ajustarAlTerminar = ajustarAlTerminar();
        d.fondo = valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0);
        d.intensidad = valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0);
    };
    const auto decidir = [&d, motivo]
    {
        if (motivo != nullptr)
            *motivo = motivoSinAjuste (d);
        return decidirModoAjuste (d);
    };

    d.admitePistas = motorAdmitePistas();
    if (! d.admitePistas)
        return decidir();

    d.duracion = duracionDeClip (entrada);
    if (! (d.duracion > 0.0 && d.duracion <= duracionMaximaAjuste))
    {
        if (motivo != nullptr)
            leerPreferencias();   // only to tell whether saved values are left unapplied
        return decidir();
    }

    const auto trabajo = carpetaTrabajo();
    d.carpetaCreada = trabajo.createDirectory().wasOk() && trabajo.isDirectory();
    if (! d.carpetaCreada)
        return decidir();

    d.bytesLibres = trabajo.getBytesFreeOnVolume();
    leerPreferencias();
    return decidir();
}
