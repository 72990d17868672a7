#include "pistas/Previa.h"

Previa::Previa()
    : mezclador (std::make_shared<Mezclador>())
{
}

Previa::~Previa()
{
    // The render function keeps its own reference to the mixer: a callback still running finds it alive and
    // silent, and the mixer goes when the output's worker releases the function after stopping the device.
    mezclador->sonando.store (false);
    estudio_mac::cerrarSalida (std::move (salidaAudio));
    mezclador.reset();
}

void Previa::reproducir (bool empezar)
{
    auto& m = *mezclador;

    if (! empezar)
    {
        m.sonando.store (false);
        return;
    }

    // Starting at or within 50 ms of the end plays from the beginning.
    const auto margen = static_cast<juce::int64> (m.frecuencia * 0.05);
    if (m.posicion.load() >= m.muestras - margen)
        m.posicion.store (0);

    m.sonando.store (true);

    if (salidaAudio != nullptr)
        return;

    salidaAudio = estudio_mac::abrirSalida (m.frecuencia, [mezcla = mezclador] (float* const* canales, int numCanales, int frames)
    {
        mezcla->renderizar (canales, numCanales, frames);
    });
}
