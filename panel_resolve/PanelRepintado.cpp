// What the Resolve panel repaints each frame: only the regions whose pixels change. Everything that changes
// on events (state, texts, palette, pictures) repaints the panel; the moving parts (playhead and reveal
// edge, glow, percentage and time left, the running step's halo, the success mark) repaint their own
// regions, and only once they have moved far enough to change a pixel. Message thread.
#include "panel_resolve/PanelResolve.h"
#include "panel_resolve/FranjaEspectro.h"
#include "estudio_mac/Salida.h"
#include "motor/Protocolo.h"

namespace
{
    juce::String identidad (const std::vector<float>& v)
    {
        return juce::String::toHexString ((juce::pointer_sized_int) v.data()) + ":" + juce::String ((juce::int64) v.size());
    }
}

float PanelResolve::escalaDispositivo() const
{
    float escala = juce::Component::getApproximateScaleFactorForComponent (this);
    if (auto* par = getPeer())
        escala *= static_cast<float> (par->getPlatformScaleFactor());
    return escala > 0.0f ? escala : 1.0f;
}

Visible PanelResolve::visibleAhora() const
{
    Visible v;
    v.valido = true;
    const bool trabajando = ! ajustando && ! aplicando && ! terminado && ! esperando;

    juce::String g;
    g << tituloEstado() << "|" << (int) ajustando << (int) aplicando << (int) terminado << (int) exito
      << (int) fueCancelado << (int) esperando << (int) movimientoReducido << (int) vidrioSimulado
      << "|" << modo << "|" << entrada.getFullPathName() << "|" << pasos.joinIntoString ("/") << "|" << pasoActual
      << "|" << resumen << "|" << juce::String (duracionClip, 3)
      << "|" << (int) paleta.conVidrio << (int) paleta.altoContraste << juce::String::toHexString ((int) paleta.colorTarjeta.getARGB())
      << "|" << (int) fondoTarjeta.isValid() << "|" << identidad (espectroAntes) << "|" << identidad (espectroDespues);
    if (ajustando)
    {
        g << "|" << juce::roundToInt (deslizadorIntensidad.getValue()) << "/" << juce::roundToInt (deslizadorFondo.getValue());
        if (previa != nullptr)
        {
            const bool conSalida = previa->salidaAudio != nullptr;
            g << "|" << (int) conSalida << (conSalida ? estudio_mac::estadoSalida (*previa->salidaAudio) : 0)
              << (int) previa->mezclador->sonando.load();
        }
    }
    v.general = g;

    v.hecho = juce::jlimit (0.0, 1.0, hecho.valor);
    if (trabajando)
        v.linea << (int) std::floor (progresoVisible.valor * 100.0) << "|"
                << (segundosRestantes > 0.0 ? textoTiempoRestante (segundosRestantes) : juce::String());

    v.numeroPasos = pasos.size();
    if (! ajustando && ! terminado && ! esperando && pasoActual >= 0 && pasoActual < pasos.size())
    {
        v.pasoLatido = pasoActual;
        v.alfaLatido = coloresPanel::acento.withAlpha (static_cast<float> (latidoPaso (movimientoReducido, ultimoFotograma))).getAlpha();
    }

    v.ajustando = ajustando;
    v.cabezal = xCabezal (ajustando, cabezalAhora());
    v.nivel = imagenesEspectro.nivelBrillo;
    v.mezcla = juce::jlimit (0.0, 1.0, revelado.valor);
    return v;
}

void PanelResolve::avanzarBrillo()
{
    // The glow follows the sound under the playhead, easing 35 % of the way each frame; stepped here rather
    // than in the paint, so that how often the strip is painted does not change what it shows.
    const bool conBrillo = ! aplicando && ! (terminado && exito && ! ajustando);
    if (espectroAntes.empty() || ! conBrillo)
        return;
    const double mezcla = juce::jlimit (0.0, 1.0, revelado.valor);
    float nivel = nivelBajoCabezal (espectroAntes, espectroDespues, mezcla, ajustando, xCabezal (ajustando, cabezalAhora()));
    const float previo = imagenesEspectro.nivelBrillo;
    if (! movimientoReducido && previo > 0.0f)
        nivel = previo + (nivel - previo) * 0.35f;
    imagenesEspectro.nivelBrillo = nivel;
}

void PanelResolve::repintarLoQueCambio()
{
    for (const auto& zona : zonasCambiadas (pintado, visibleAhora(), escalaDispositivo(), getLocalBounds()))
    {
        if (alRepintar)
            alRepintar (zona);
        repaint (zona);
    }
}
