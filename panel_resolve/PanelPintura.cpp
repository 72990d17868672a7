// The Resolve panel's paint callback and what it repaints each frame. The paint hands the panel's state to
// the drawing (panel_resolve/Dibujo.h), which reads nothing else. Each frame repaints only the regions
// whose pixels change: everything that changes on events (state, texts, palette, pictures) repaints the
// panel; the moving parts (playhead and reveal edge, glow, percentage and time left, the running step's
// halo, the success mark) repaint their own regions, and only once they have moved far enough to change a
// pixel. Message thread.
#include "panel_resolve/PanelResolve.h"
#include "motor/Protocolo.h"
#include "panel_resolve/Dibujo.h"
#include "panel_resolve/FranjaEspectro.h"

namespace
{
    juce::String identidad (const std::vector<float>& v)
    {
        return juce::String::toHexString ((juce::pointer_sized_int) v.data()) + ":" + juce::String ((juce::int64) v.size());
    }
}

double PanelResolve::cabezalAhora() const
{
    // The preview's position on the adjust screen (or the pending seek without a player), otherwise the
    // progress shown.
    return ajustando() ? ajuste.cabezal() : juce::jlimit (0.0, 1.0, vista.progreso());
}

void PanelResolve::paint (juce::Graphics& g)
{
    VistaPanel v;
    v.paleta = &paleta;
    v.fondoTarjeta = &fondoTarjeta;
    v.imagenes = &imagenesEspectro;
    v.espectroAntes = &espectroAntes;
    v.espectroDespues = &espectroDespues;
    v.vidrioSimulado = vidrioSimulado;
    // Only a panel on screen waits for its shadow; a snapshot is always drawn whole.
    v.sinSombraTodavia = sombraEnCamino && getPeer() != nullptr;

    const double segundosRestantes = vista.segundosRestantes();
    v.modo = modo;
    v.titulo = tituloEstado();
    v.nombreClip = entrada.getFileName();
    v.duracionClip = duracionClip;
    v.pasos = vista.pasos();
    v.pasoActual = vista.pasoActual();
    v.resumen = resumen;
    v.tiempoRestante = segundosRestantes > 0.0 ? textoTiempoRestante (segundosRestantes) : juce::String();

    v.ajustando = ajustando();
    v.aplicando = aplicando();
    v.terminado = terminado;
    v.exito = exito;
    v.fueCancelado = fueCancelado;
    v.esperando = vista.esperando();
    v.movimientoReducido = movimientoReducido;

    v.hecho = hecho.valor;
    v.progreso = vista.progreso();
    v.revelado = revelado.valor;

    v.cabezal = cabezalAhora();
    // The glow is stepped by the frame callback; until it has been once, the strip works it out itself.
    v.nivelBrillo = imagenesEspectro.nivelBrillo > 0.0f ? imagenesEspectro.nivelBrillo : -1.0f;

    const auto escucha = ajuste.escucha();
    v.conSalida = escucha.conSalida;
    v.estadoSalida = escucha.estadoSalida;
    v.sonando = escucha.sonando;
    v.intensidad = ajuste.intensidad();
    v.fondo = ajuste.fondo();
    // The clock of the last frame, so that the halo is painted as the frame that asked for it saw it.
    v.segundos = ultimoFotograma > 0.0 ? ultimoFotograma : segundosAhora();
    v.capa = &capaFija;
    v.alineado = ! isTransformed();

    dibujarPanel (g, v);

    if (! yaPintado)
    {
        // Wall-clock time, so that whoever started the process can tell how long its first frame took.
        yaPintado = true;
        juce::Logger::writeToLog ("primer fotograma: " + juce::String (juce::Time::currentTimeMillis()));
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
    const bool enAjuste = ajustando();
    const bool esperando = vista.esperando();
    const bool trabajando = ! enAjuste && ! aplicando() && ! terminado && ! esperando;
    const int pasoActual = vista.pasoActual();
    const double segundosRestantes = vista.segundosRestantes();

    juce::String g;
    g << tituloEstado() << "|" << (int) enAjuste << (int) aplicando() << (int) terminado << (int) exito
      << (int) fueCancelado << (int) esperando << (int) movimientoReducido << (int) vidrioSimulado
      << "|" << modo << "|" << entrada.getFullPathName() << "|" << vista.pasos().joinIntoString ("/") << "|" << pasoActual
      << "|" << resumen << "|" << juce::String (duracionClip, 3)
      << "|" << (int) paleta.conVidrio << (int) paleta.altoContraste << juce::String::toHexString ((int) paleta.colorTarjeta.getARGB())
      << "|" << (int) fondoTarjeta.isValid() << "|" << identidad (espectroAntes) << "|" << identidad (espectroDespues);
    if (enAjuste)
    {
        g << "|" << juce::roundToInt (ajuste.intensidad()) << "/" << juce::roundToInt (ajuste.fondo());
        if (ajuste.conPrevia())
        {
            const auto escucha = ajuste.escucha();
            g << "|" << (int) escucha.conSalida << escucha.estadoSalida << (int) escucha.sonando;
        }
    }
    v.general = g;

    v.hecho = juce::jlimit (0.0, 1.0, hecho.valor);
    if (trabajando)
        v.linea << (int) std::floor (vista.progreso() * 100.0) << "|"
                << (segundosRestantes > 0.0 ? textoTiempoRestante (segundosRestantes) : juce::String());

    v.numeroPasos = vista.pasos().size();
    if (! enAjuste && ! terminado && ! esperando && pasoActual >= 0 && pasoActual < vista.pasos().size())
    {
        v.pasoLatido = pasoActual;
        v.alfaLatido = coloresPanel::acento.withAlpha (static_cast<float> (latidoPaso (movimientoReducido, ultimoFotograma))).getAlpha();
    }

    v.ajustando = enAjuste;
    v.cabezal = xCabezal (enAjuste, cabezalAhora());
    v.nivel = imagenesEspectro.nivelBrillo;
    v.mezcla = juce::jlimit (0.0, 1.0, revelado.valor);
    return v;
}

void PanelResolve::avanzarBrillo()
{
    // The glow follows the sound under the playhead, easing 35 % of the way each frame; stepped here rather
    // than in the paint, so that how often the strip is painted does not change what it shows.
    const bool conBrillo = ! aplicando() && ! (terminado && exito && ! ajustando());
    if (espectroAntes.empty() || ! conBrillo)
        return;
    const double mezcla = juce::jlimit (0.0, 1.0, revelado.valor);
    float nivel = nivelBajoCabezal (espectroAntes, espectroDespues, mezcla, ajustando(), xCabezal (ajustando(), cabezalAhora()));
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
