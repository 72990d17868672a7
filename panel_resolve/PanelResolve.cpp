#include "panel_resolve/PanelResolve.h"
#include "ajustes/Entorno.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "aspecto/Tema.h"
#include "archivos/MotivoGuardado.h"
#include "archivos/TareasFondo.h"
#include "estudio_mac/EstudioMac.h"
#include "motor/Mensajes.h"
#include "espectro/LecturaFondo.h"
#include "panel_resolve/Disposicion.h"
#include "panel_resolve/ModoAjuste.h"
#include "panel_resolve/Resumen.h"

#include <future>
#include <system_error>

double segundosAhora()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

void PanelResolve::Desvanecer::timerCallback()
{
    stopTimer();
    if (! panel.cerrando)
    {
        panel.cerrando = true;
        panel.aparicion.objetivo = 0.0;
    }
}

void PanelResolve::RelojSinPantalla::timerCallback()
{
    // The display's per-frame callback never fires off the desktop, nor on a desktop without an X server
    // (the window then has a peer but no native window); the panel's animations and its closing fade must
    // still run, so this clock takes over whenever no frame has come for a while.
    const double ahora = segundosAhora();
    const bool pantallaViva = panel.getPeer() != nullptr && ultimaPantalla >= 0.0 && ahora - ultimaPantalla <= 0.1;
    // Waking at the frame rate beside the display's own frames would double the process's wake-ups.
    const int intervalo = pantallaViva ? 200 : 16;
    if (getTimerInterval() != intervalo)
        startTimer (intervalo);
    if (! pantallaViva && (panel.getPeer() == nullptr || ahora - panel.ultimoFotograma > 0.1))
        panel.fotograma (ahora);
}

PanelResolve::PanelResolve (juce::File entradaIn, bool procesar, juce::File destinoIn)
    : letraPedida (procesar && lanzarTarea ([] { tema::familiaReal(); })),
      entrada (std::move (entradaIn)),
      destino (destinoIn == juce::File() ? entrada : destinoIn),
      modo (modoGuardado()),
      entrega (entrada, destino, modo, estaVivo,
               [this] (bool ok, const juce::String& nota, const juce::String& fallo) { resultadoCopiado (ok, nota, fallo); }),
      vista (modo, { [this] { repaint(); },
                     [this] (bool ok, const juce::String& mensaje) { motorTermino (ok, mensaje); } }),
      ajuste (modo, aspecto, { [this] { pulsarAplicar(); },
                               [this] (const juce::String& nombre) { cambiarLimpiador (nombre); },
                               // The picture shows the clip while the untouched recording plays, and the result otherwise.
                               [this] (bool soloOriginal) { revelado.objetivo = soloOriginal ? 0.0 : 1.0; },
                               [this] { repaint(); } }),
      pantalla (this, [this] { reloj.ultimaPantalla = segundosAhora(); fotograma (reloj.ultimaPantalla); })
{
    // Each desktop setting is asked of a helper process; the two are asked at once when a thread is to be had.
    std::future<bool> contraste;
    try
    {
        contraste = std::async (std::launch::async, [] { return estudio_mac::aumentarContraste(); });
    }
    catch (const std::system_error&) {}
    movimientoReducido = estudio_mac::reducirMovimiento();
    paleta = construirPaleta (false, contraste.valid() ? contraste.get() : estudio_mac::aumentarContraste());
    revelar = [] (const juce::File& archivo) { estudio_mac::mostrarEnCarpeta (archivo); };

    setOpaque (false);
    setWantsKeyboardFocus (true);
    setSize (disposicion::ancho, disposicion::alto);

    botonCancelar.setLookAndFeel (&aspecto);
    botonCancelar.setButtonText (texto ("Cancelar", "Cancel"));
    botonCancelar.setWantsKeyboardFocus (false);
    botonCancelar.setMouseClickGrabsKeyboardFocus (false);
    botonCancelar.onClick = [this] { cancelarOCerrar(); };
    addAndMakeVisible (botonCancelar);

    armarAjuste();

    aparicion.periodo = movimientoReducido ? 0.2 : 0.38;
    revelado.periodo = 0.7;
    hecho.periodo = 0.35;
    aparicion.objetivo = 1.0;

    actualizarAparicion();
    resized();
    reloj.startTimerHz (60);

    if (procesar)
    {
        prepararPrimerFotograma();
        leerEnSegundoPlano (entrada, espectro::columnasPanel, estaVivo, [this] (std::vector<float> espectro, double duracion)
        {
            ponerImagenClip (std::move (espectro), duracion);
        });
        arrancarTrabajo();
    }
}

PanelResolve::~PanelResolve()
{
    *estaVivo = false;
    reloj.stopTimer();
    // Notifications already queued by the jobs must not reach a half-destroyed panel.
    vista.silenciar();
    entrega.silenciar();

    ajuste.ponerPrevia (nullptr);

    if (entrega.conCarpeta())
    {
        // The engines must be gone before the folder they write into is removed.
        entrega.detener();
        vista.detener();
        entrega.borrarCarpeta();
    }

    botonCancelar.setLookAndFeel (nullptr);
}

void PanelResolve::armarAjuste()
{
    ajuste.setBounds (getLocalBounds());
    addAndMakeVisible (ajuste);
}

void PanelResolve::prepararPrimerFotograma()
{
    // The card shadow (two wide blurs at twice the panel's size) would otherwise be made by the first paint,
    // which would then come long after the window, like the font list (a scan of the system's font files,
    // started by the constructor). It is made beside the message thread's own start-up instead; a paint on
    // screen before it has come leaves it out (the panel is still fading in from nothing) and it is painted
    // as it arrives. The thread touches nothing of the panel.
    sombraEnCamino = true;
    const bool lanzada = lanzarTarea ([paletaCopia = paleta, v = estaVivo, panel = this]
    {
        auto sombra = renderizarFondoTarjeta (paletaCopia);
        juce::MessageManager::callAsync ([sombra, conVidrio = paletaCopia.conVidrio, altoContraste = paletaCopia.altoContraste, v, panel]
        {
            if (! *v)
                return;
            panel->sombraEnCamino = false;
            // A palette changed meanwhile needs its own shadow; the next paint makes it.
            if (! panel->fondoTarjeta.isValid() && panel->paleta.conVidrio == conVidrio
                && panel->paleta.altoContraste == altoContraste)
                panel->fondoTarjeta = sombra;
            panel->repaint();
        });
    });
    if (! lanzada)
        sombraEnCamino = false;
}

void PanelResolve::leerResultado (const juce::File& archivo, bool mostrarAlLlegar)
{
    leerEnSegundoPlano (archivo, espectro::columnasPanel, estaVivo, [this, mostrarAlLlegar] (std::vector<float> espectro, double)
    {
        ponerImagenResultado (std::move (espectro), mostrarAlLlegar);
    });
}

void PanelResolve::ponerImagenClip (std::vector<float> espectro, double duracion)
{
    espectroAntes = std::move (espectro);
    duracionClip = duracion;
    repaint();
}

void PanelResolve::ponerImagenResultado (std::vector<float> espectro, bool mostrar)
{
    espectroDespues = std::move (espectro);
    if (mostrar)
        revelado.objetivo = 1.0;
    repaint();
}

//==============================================================================
void PanelResolve::arrancarTrabajo()
{
    if (! motorInstalado())
    {
        terminar (false, texto ("Falta el paquete Estudio. ", "The Studio package is missing. ") + comoInstalarMotor());
        return;
    }

    int motivo = sinMotivo;
    modoAjuste = elegirModoAjuste (entrada, modo, &motivo);
    notaAjuste = notaSinAjuste (motivo);
    if (motivo != sinMotivo)
        juce::Logger::writeToLog (juce::String ("ajuste guardado sin aplicar: ")
                                  + (motivo == clipDemasiadoLargo ? "clip largo" : "poco espacio"));
    auto salida = destino;

    if (modoAjuste != ajusteDirecto)
    {
        if (entrega.crearCarpeta())
            salida = entrega.resultadoSinAjustar();
        else
            modoAjuste = ajusteDirecto;
    }

    // Without adjusting, the engine still never writes the destination: it writes beside it, and the app
    // checks that file before one rename puts it in place.
    if (modoAjuste == ajusteDirecto)
    {
        int error = 0;
        if (! entrega.crearJunto (error))
        {
            juce::Logger::writeToLog ("ajuste: no se pudo crear la carpeta del motor junto a " + destino.getFullPathName()
                                      + " (errno " + juce::String (error) + ")");
            terminar (false, mensajeAlGuardarEn (destino.getParentDirectory(), error));
            return;
        }
        salida = entrega.resultadoJunto();
    }

    // Nor does it get a path through which it could write the clip.
    const auto lectura = entrega.prepararLectura();
    std::function<juce::String()> preparar;
    if (lectura.como == LecturaDelMotor::Como::porCopiar)
        preparar = [clip = entrada, lectura] { return ControlEntrega::copiarLectura (clip, lectura, lectura.ruta.getParentDirectory()); };

    juce::Logger::writeToLog ("ajuste: " + nombreModoAjuste (modoAjuste));
    vista.arrancar (lectura.ruta, salida, modo, entrega.carpeta(), preparar);
}

void PanelResolve::recibirProgreso (double p)
{
    vista.recibirProgreso (p);
}

void PanelResolve::recibirEtapa (const juce::String& etapa)
{
    vista.recibirEtapa (etapa);
}

void PanelResolve::motorTermino (bool ok, const juce::String& mensaje)
{
    if (! ok)
    {
        terminar (ok, mensaje);
        return;
    }
    // No adjusting: the result beside the destination is checked and put in place; the panel's steps end
    // with that, as they did when the engine renamed it there itself.
    if (! entrega.conCarpeta())
    {
        entrega.entregarJunto();
        return;
    }

    vista.completar();

    const bool pistasUsables = vista.pistasEntregadas() && entrega.carpeta().getChildFile ("pistas.json").existsAsFile();
    juce::Logger::writeToLog (juce::String ("pistas para ajustar: ") + (pistasUsables ? "si" : "no"));

    const double intensidad = valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0);
    const double fondo = valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0);

    if (pistasUsables && modoAjuste == ajustePreguntar)
    {
        auto nueva = std::make_unique<Previa>();
        if (nueva->cargar (entrega.carpeta()))
        {
            ajuste.ponerPrevia (std::move (nueva));
            leerResultado (entrega.resultadoSinAjustar(), false);
            mostrarAjuste (intensidad, fondo);

            auto* ventana = getTopLevelComponent();
            if (ventana != nullptr && ventana != this && ventana->isOnDesktop())
                estudio_mac::tomarFoco (*ventana);
            if (isShowing())
                grabKeyboardFocus();
            return;
        }
        juce::Logger::writeToLog ("no se pudieron abrir las pistas: se aplica el resultado");
        if (nueva->motivo().isNotEmpty())
            notaAjuste = nueva->motivo() + texto (": quedó el resultado completo, sin ajustar.",
                                                  ": the full result was used, unadjusted.");
    }
    else if (pistasUsables && modoAjuste == ajusteAutomatico)
    {
        aplicar (intensidad, fondo);
        return;
    }
    else if (modoAjuste == ajusteAutomatico)
    {
        notaAjuste = texto ("No se aplicó el ajuste guardado: el motor no entregó las pistas",
                            "The saved adjustment wasn't applied: the engine delivered no stems");
    }

    aplicar (100.0, 0.0);
}

void PanelResolve::terminar (bool ok, const juce::String& mensaje)
{
    terminado = true;
    exito = ok;
    fueCancelado = esMensajeCancelado (mensaje);

    botonCancelar.setEnabled (true);
    botonCancelar.setButtonText (texto ("Cerrar", "Close"));

    if (ok)
    {
        vista.completar();
        hecho.objetivo = 1.0;
        // The hand-over's note, when it left one, stands for the engine's.
        const auto& aviso = notaEntrega.isNotEmpty() ? notaEntrega : vista.notaMotor();
        // The report of the file that was handed over: the remix's when there was one that reported.
        auto medido = entrega.mezcla() != nullptr ? entrega.mezcla()->informe() : std::nullopt;
        if (! medido)
            medido = vista.informe();
        const auto cifras = medido ? textoInforme (*medido) : juce::String();
        resumen = resumenExito (destino == entrada, destino, unirNotas (aviso, notaAjuste), cifras);

        if (vista.hayTrabajo())
        {
            leerResultado (destino, true);

            if (destino != entrada && ! variableConValor ("VELORA_ESTUDIO_CAPTURA") && revelar)
                revelar (destino);

            desvanecer.startTimer (2600);
        }
    }
    else
    {
        resumen = resumenFallo (fueCancelado, mensaje);
    }

    repaint();
    if (alEvento)
        alEvento ("fin");
}

void PanelResolve::cancelarOCerrar()
{
    if (ajustando())
    {
        cancelarAjuste();
        return;
    }
    if (aplicando())
        return;   // the hand-over cannot be interrupted

    if (entrega.entregandoJunto())
    {
        // The engine is done; its result is being checked: a cancel before the rename leaves the clip.
        entrega.cancelarEntregaJunto();
        botonCancelar.setEnabled (false);
        return;
    }

    if (vista.hayTrabajo() && ! terminado)
    {
        // The job ends through motorTermino with the cancel message; until then the button stays off.
        vista.cancelar();
        botonCancelar.setEnabled (false);
        return;
    }

    if (! cerrando)
    {
        cerrando = true;
        aparicion.objetivo = 0.0;
    }
}

juce::String PanelResolve::tituloEstado() const
{
    if (ajustando())             return texto ("Ajusta el resultado", "Adjust the result");
    if (aplicando())             return texto ("Aplicando", "Applying");
    if (terminado && exito)      return texto ("Voz lista", "Voice ready");
    if (terminado && fueCancelado) return texto ("Cancelado", "Canceled");
    if (terminado)               return texto ("No se pudo mejorar", "Couldn't enhance it");
    if (vista.esperando())       return texto ("En espera", "Waiting");
    return texto ("Mejorando la voz", "Enhancing the voice");
}

PanelResolve::Estado PanelResolve::estado() const
{
    return { .ajustando = ajustando(), .aplicando = aplicando(), .terminado = terminado, .exito = exito,
             .fueCancelado = fueCancelado, .esperando = vista.esperando(), .cerrando = cerrando,
             .conTrabajo = vista.hayTrabajo(), .vidrioSimulado = vidrioSimulado, .resumen = resumen };
}

//==============================================================================
void PanelResolve::mostrarAjuste (double intensidad, double fondo)
{
    vista.completar();
    revelado.objetivo = 1.0;
    ajuste.mostrar (intensidad, fondo);

    botonCancelar.setEnabled (true);
    botonCancelar.setButtonText (texto ("Cancelar", "Cancel"));

    resized();
    repaint();

    if (alEvento)
        alEvento ("ajustar");
}

void PanelResolve::pulsarAplicar()
{
    if (! ajustando())
        return;

    const bool estudio = modo == "estudio";
    const double i = estudio ? ajuste.intensidad() : 100.0;
    const double f = ajuste.fondo();

    // A scripted capture must leave the user's choices alone.
    if (vista.hayTrabajo() && ! variableConValor ("VELORA_ESTUDIO_CAPTURA"))
    {
        if (estudio)
            guardarPreferencia ("intensidad", i);
        guardarPreferencia ("fondo", f);
        if (ajuste.sinPreguntar())
            guardarPreferencia ("ajustar", false);
    }

    aplicar (i, f);
}

void PanelResolve::cancelarAjuste()
{
    ajuste.ocultar();
    resized();
    entrega.borrarCarpeta();

    terminar (false, texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was."));
}

void PanelResolve::cambiarLimpiador (const juce::String& nombre)
{
    if (! ajustando() || ! vista.hayTrabajo() || nombre == vista.limpiador())
        return;

    guardarPreferencia ("limpiador", nombre);
    juce::Logger::writeToLog ("limpiador cambiado en el panel: " + nombre);

    ajuste.ocultar();
    vista.detener();
    entrega.borrarCarpeta();

    espectroDespues = {};
    vista.reiniciar();
    revelado.objetivo = 0.0;

    botonCancelar.setButtonText (texto ("Cancelar", "Cancel"));
    resized();
    repaint();

    arrancarTrabajo();
}

//==============================================================================
void PanelResolve::aplicar (double intensidad, double fondo)
{
    ajuste.ocultar();
    botonCancelar.setEnabled (false);
    resized();
    repaint();
    entrega.aplicar (intensidad, fondo, vista.hayTrabajo());
}

void PanelResolve::copiarResultado (const juce::String& nota)
{
    entrega.copiarResultado (nota);
}

void PanelResolve::resultadoCopiado (bool ok, const juce::String& nota, const juce::String& fallo)
{
    // The hand-over has ended and removed the work folder.
    if (nota.isNotEmpty())
        notaEntrega = nota;
    terminar (ok, ok ? juce::String() : fallo.isNotEmpty() ? fallo : texto ("No se pudo guardar el resultado", "Couldn't save the result"));
}

//==============================================================================
void PanelResolve::fotograma (double segundos)
{
    const double dt = juce::jlimit (0.0, 0.05, segundos - ultimoFotograma);
    ultimoFotograma = segundos;
    if (dt <= 0.0)
        return;

    ajuste.seguirReproduccion();

    // Only the appearance moves the window's scale and alpha; the other springs show inside the panel.
    if (aparicion.avanzar (dt, false))
        actualizarAparicion();
    vista.fotograma (dt, ! terminado && ! vista.esperando() && ! ajustando() && ! aplicando(), movimientoReducido);
    revelado.avanzar (dt, movimientoReducido);
    hecho.avanzar (dt, movimientoReducido);

    if (cerrando && ! salidaPedida && aparicion.valor < 0.02)
    {
        salidaPedida = true;
        if (alCerrar)
            alCerrar();
        else if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
        return;
    }

    avanzarBrillo();
    repintarLoQueCambio();
}

void PanelResolve::actualizarAparicion()
{
    const double a = juce::jlimit (0.0, 1.0, aparicion.valor);
    float escala = movimientoReducido ? 1.0f : static_cast<float> (0.96 + 0.04 * a);
    // A spring comes to rest a hair short of its target; a scale that close to 1 (under a tenth of a pixel
    // across the panel) is 1, so that the settled panel is drawn untransformed and its layers are blitted.
    if (std::abs (escala - 1.0f) < 1.0e-4f)
        escala = 1.0f;
    const auto centro = getBounds().getPosition().toFloat() + juce::Point<float> (disposicion::ancho * 0.5f,
                                                                                   disposicion::alto * 0.5f);
    const auto transformacion = juce::AffineTransform::scale (escala, escala, centro.x, centro.y);
    setTransform (transformacion);

    auto* superior = getTopLevelComponent();
    if (superior != nullptr && superior != this && superior->isOnDesktop())
    {
        setAlpha (1.0f);
        superior->setAlpha (static_cast<float> (a));
    }
    else
    {
        setAlpha (static_cast<float> (a));
    }

    // The glass follows the card: the bounding box of its corners under the transform, in window terms.
    const auto tarjeta = disposicion::tarjeta.toFloat() + getBounds().getPosition().toFloat();
    float izquierda = 1.0e9f, arriba = 1.0e9f, derecha = -1.0e9f, abajo = -1.0e9f;
    for (auto esquina : { tarjeta.getTopLeft(), tarjeta.getTopRight(), tarjeta.getBottomLeft(), tarjeta.getBottomRight() })
    {
        const auto punto = esquina.transformedBy (transformacion);
        izquierda = std::min (izquierda, punto.x);
        arriba = std::min (arriba, punto.y);
        derecha = std::max (derecha, punto.x);
        abajo = std::max (abajo, punto.y);
    }
    const auto caja = juce::Rectangle<float>::leftTopRightBottom (izquierda, arriba, derecha, abajo);
    estudio_mac::moverVidrio (vidrio, caja, disposicion::radioTarjeta * escala);
}

//==============================================================================
bool PanelResolve::hitTest (int x, int y)
{
    return disposicion::dentroDeTarjeta (x, y);
}

void PanelResolve::mouseDown (const juce::MouseEvent& e)
{
    if (ajustando() && disposicion::dentroDeBusqueda (e.x, e.y))
    {
        buscando = true;
        ajuste.buscarEn (e.x);
        return;
    }

    buscando = false;
    arrastre.startDraggingComponent (getTopLevelComponent(), e);
}

void PanelResolve::mouseDrag (const juce::MouseEvent& e)
{
    if (buscando)
        ajuste.buscarEn (e.x);
    else
        arrastre.dragComponent (getTopLevelComponent(), e, nullptr);
}

bool PanelResolve::keyPressed (const juce::KeyPress& tecla)
{
    if (tecla.getModifiers().isAnyModifierKeyDown())
        return false;

    const int codigo = tecla.getKeyCode();
    if (codigo == juce::KeyPress::returnKey && ajustando())
    {
        pulsarAplicar();
        return true;
    }
    if (codigo == juce::KeyPress::spaceKey && ajustando())
    {
        ajuste.alternarReproduccion();
        return true;
    }
    if (codigo == juce::KeyPress::escapeKey)
    {
        cancelarOCerrar();
        return true;
    }
    return false;
}

void PanelResolve::resized()
{
    const auto d = disponer (ajustando(), modo == "estudio");
    botonCancelar.setBounds (d.cancelar);
    ajuste.setBounds (getLocalBounds());
    ajuste.disponer (d);
}

//==============================================================================
void PanelResolve::ponerVidrio (estudio_mac::Vidrio* nuevo, bool conVidrio)
{
    vidrio = nuevo;
    paleta = construirPaleta (conVidrio, paleta.altoContraste);
    fondoTarjeta = juce::Image();
    actualizarAparicion();
    repaint();
}

void PanelResolve::simularVidrio()
{
    vidrioSimulado = true;
    ponerVidrio (nullptr, true);
}

void PanelResolve::aparecerYa()
{
    aparicion.objetivo = 1.0;
    aparicion.llegar();
    actualizarAparicion();
}

void PanelResolve::asentarResortes()
{
    vista.asentar();
    hecho.llegar();
    revelado.llegar();
}

void PanelResolve::mostrarProgresoFijo (int paso, double progreso, double segundosRestantes)
{
    vista.mostrarFijo (paso, progreso, segundosRestantes);
}
