// The Resolve panel's paint callback: it hands its state to the drawing (panel_resolve/Dibujo.h), which
// reads nothing else.
#include "panel_resolve/PanelResolve.h"
#include "estudio_mac/Salida.h"
#include "motor/Protocolo.h"
#include "panel_resolve/Dibujo.h"

double PanelResolve::cabezalAhora() const
{
    // The preview's position on the adjust screen (or the pending seek without a player), otherwise the
    // progress shown.
    double cabezal = progresoVisible.valor;
    if (ajustando)
    {
        cabezal = posicionPendiente;
        if (previa != nullptr)
        {
            const auto muestras = previa->mezclador->muestras;
            cabezal = static_cast<double> (previa->mezclador->posicion.load())
                      / static_cast<double> (muestras < 2 ? 1 : muestras);
        }
    }
    return juce::jlimit (0.0, 1.0, cabezal);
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

    v.modo = modo;
    v.titulo = tituloEstado();
    v.nombreClip = entrada.getFileName();
    v.duracionClip = duracionClip;
    v.pasos = pasos;
    v.pasoActual = pasoActual;
    v.resumen = resumen;
    v.tiempoRestante = segundosRestantes > 0.0 ? textoTiempoRestante (segundosRestantes) : juce::String();

    v.ajustando = ajustando;
    v.aplicando = aplicando;
    v.terminado = terminado;
    v.exito = exito;
    v.fueCancelado = fueCancelado;
    v.esperando = esperando;
    v.movimientoReducido = movimientoReducido;

    v.hecho = hecho.valor;
    v.progreso = progresoVisible.valor;
    v.revelado = revelado.valor;

    v.cabezal = cabezalAhora();
    // The glow is stepped by the frame callback; until it has been once, the strip works it out itself.
    v.nivelBrillo = imagenesEspectro.nivelBrillo > 0.0f ? imagenesEspectro.nivelBrillo : -1.0f;

    if (previa != nullptr)
    {
        v.conSalida = previa->salidaAudio != nullptr;
        v.estadoSalida = v.conSalida ? estudio_mac::estadoSalida (*previa->salidaAudio) : 0;
        v.sonando = previa->mezclador->sonando.load();
    }
    v.intensidad = deslizadorIntensidad.getValue();
    v.fondo = deslizadorFondo.getValue();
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
