#include "panel_resolve/PanelResolve.h"
#include "ajustes/Entorno.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "aspecto/Tema.h"
#include "estudio_mac/EstudioMac.h"
#include "motor/Mensajes.h"
#include "motor/Protocolo.h"
#include "panel_resolve/Disposicion.h"
#include "espectro/LecturaFondo.h"
#include "panel_resolve/ModoAjuste.h"
#include "panel_resolve/Resumen.h"
#include "archivos/TareasFondo.h"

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
    : entrada (std::move (entradaIn)),
      pantalla (this, [this] { reloj.ultimaPantalla = segundosAhora(); fotograma (reloj.ultimaPantalla); })
{
    // The font list is needed by the first paint and takes a while to make: it starts before anything else.
    if (procesar)
        lanzarTarea ([] { tema::familiaReal(); });

    destino = destinoIn == juce::File() ? entrada : destinoIn;
    modo = modoGuardado();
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

    if (modo == "natural")
        pasos = { texto ("Quitar el ruido", "Remove noise"), texto ("Guardar", "Save") };
    else
        pasos = { texto ("Quitar el ruido", "Remove noise"), texto ("Regenerar la voz", "Rebuild the voice"),
                  texto ("Revisar y unir", "Check and blend") };

    botonCancelar.setLookAndFeel (&aspecto);
    botonCancelar.setButtonText (texto ("Cancelar", "Cancel"));
    botonCancelar.setWantsKeyboardFocus (false);
    botonCancelar.setMouseClickGrabsKeyboardFocus (false);
    botonCancelar.onClick = [this] { cancelarOCerrar(); };
    addAndMakeVisible (botonCancelar);

    armarAjuste();

    aparicion.periodo = movimientoReducido ? 0.2 : 0.38;
    progresoVisible.periodo = 0.55;
    revelado.periodo = 0.7;
    hecho.periodo = 0.35;
    aparicion.objetivo = 1.0;

    actualizarAparicion();
    resized();
    reloj.startTimerHz (60);

    if (procesar)
    {
        prepararPrimerFotograma();
        leerEnSegundoPlano (entrada, espectro::columnasPanel, vivo, [this] (std::vector<float> espectro, double duracion)
        {
            espectroAntes = std::move (espectro);
            duracionClip = duracion;
            repaint();
        });
        arrancarTrabajo();
    }
}

PanelResolve::~PanelResolve()
{
    *vivo = false;
    reloj.stopTimer();
    // Notifications already queued by the jobs must not reach a half-destroyed panel.
    if (trabajo != nullptr)
        *trabajo->vivo = false;
    if (trabajoMezcla != nullptr)
        *trabajoMezcla->vivo = false;

    previa.reset();

    if (carpetaAjuste != juce::File())
    {
        // The engines must be gone before the folder they write into is removed.
        trabajoMezcla.reset();
        trabajo.reset();
        carpetaAjuste.deleteRecursively (false);
    }

    for (juce::Component* c : { static_cast<juce::Component*> (&botonCancelar), static_cast<juce::Component*> (&botonAplicar),
                                static_cast<juce::Component*> (&botonReproducir), static_cast<juce::Component*> (&botonOriginal),
                                static_cast<juce::Component*> (&deslizadorIntensidad), static_cast<juce::Component*> (&deslizadorFondo),
                                static_cast<juce::Component*> (&noPreguntar) })
        c->setLookAndFeel (nullptr);
    for (auto& b : botonesLimpiador)
        b.setLookAndFeel (nullptr);
}

void PanelResolve::prepararPrimerFotograma()
{
    // The card shadow (two wide blurs at twice the panel's size) would otherwise be made by the first paint,
    // which would then come long after the window, like the font list (a scan of the system's font files,
    // started by the constructor). It is made beside the message thread's own start-up instead; a paint on
    // screen before it has come leaves it out (the panel is still fading in from nothing) and it is painted
    // as it arrives. The thread touches nothing of the panel.
    sombraEnCamino = true;
    const bool lanzada = lanzarTarea ([paletaCopia = paleta, v = vivo, panel = this]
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
    leerEnSegundoPlano (archivo, espectro::columnasPanel, vivo, [this, mostrarAlLlegar] (std::vector<float> espectro, double)
    {
        espectroDespues = std::move (espectro);
        if (mostrarAlLlegar)
            revelado.objetivo = 1.0;
        repaint();
    });
}

//==============================================================================
void PanelResolve::arrancarTrabajo()
{
    if (! motorInstalado())
    {
        terminar (false, texto ("Falta el paquete Estudio. ", "The Studio package is missing. ") + comoInstalarMotor());
        return;
    }

    estimacion.reiniciar (juce::Time::getMillisecondCounterHiRes());
    limpiador = limpiadorElegido();

    int motivo = sinMotivo;
    modoAjuste = elegirModoAjuste (entrada, modo, &motivo);
    notaAjuste = notaSinAjuste (motivo);
    if (motivo != sinMotivo)
        juce::Logger::writeToLog (juce::String ("ajuste guardado sin aplicar: ")
                                  + (motivo == clipDemasiadoLargo ? "clip largo" : "poco espacio"));
    auto salida = destino;

    if (modoAjuste != ajusteDirecto)
    {
        carpetaAjuste = carpetaTrabajo().getChildFile ("ajuste-" + juce::Uuid().toString());
        if (carpetaAjuste.createDirectory().wasOk() && carpetaAjuste.isDirectory())
        {
            salida = resultadoSinAjustar();
        }
        else
        {
            carpetaAjuste = juce::File();
            modoAjuste = ajusteDirecto;
        }
    }

    juce::Logger::writeToLog ("ajuste: " + nombreModoAjuste (modoAjuste));

    if (trabajo != nullptr)
        *trabajo->vivo = false;
    trabajo.reset();
    trabajo = std::make_unique<Trabajo> (entrada, salida, modo);
    trabajo->carpetaPistas = carpetaAjuste;
    trabajo->alProgreso = [this] (double p) { recibirProgreso (p); };
    trabajo->alEtapa = [this] (const juce::String& etapa) { recibirEtapa (etapa); };
    trabajo->alFin = [this] (bool ok, const juce::String& mensaje) { motorTermino (ok, mensaje); };
    trabajo->startThread();
}

void PanelResolve::recibirProgreso (double p)
{
    if (esperando)
    {
        esperando = false;
        estimacion.finDeEspera (juce::Time::getMillisecondCounterHiRes());
        repaint();
    }
    estimacion.recibirProgreso (p, juce::Time::getMillisecondCounterHiRes());
}

void PanelResolve::recibirEtapa (const juce::String& etapa)
{
    if (etapa.containsIgnoreCase ("Esperando"))
    {
        esperando = true;
        repaint();
        return;
    }

    if (esperando)
    {
        // The time spent waiting for the other clip must not count as time spent on this one.
        esperando = false;
        estimacion.finDeEspera (juce::Time::getMillisecondCounterHiRes());
        repaint();
    }

    const int n = pasos.size();
    int paso = pasoActual;
    if (etapa.containsIgnoreCase ("Limpiando"))
        paso = 0;
    else if (etapa.containsIgnoreCase ("Cargando") || etapa.containsIgnoreCase ("Regenerando"))
        paso = n < 2 ? n - 1 : 1;
    else if (etapa.containsIgnoreCase ("Uniendo"))
        paso = n < 3 ? n - 1 : 2;
    else if (etapa.containsIgnoreCase (juce::String::fromUTF8 ("guardián")) || etapa.containsIgnoreCase ("canales"))
        aviso = traducirEtapa (etapa);

    if (paso != pasoActual)
    {
        pasoActual = paso;
        estimacion.vaciarHistorial();   // the rate is measured afresh in every step
    }
}

void PanelResolve::motorTermino (bool ok, const juce::String& mensaje)
{
    if (! ok || carpetaAjuste == juce::File())
    {
        terminar (ok, mensaje);
        return;
    }

    progresoVisible.objetivo = 1.0;
    pasoActual = pasos.size();

    const bool pistasUsables = trabajo != nullptr && trabajo->pistasOk.load()
                               && carpetaAjuste.getChildFile ("pistas.json").existsAsFile();
    juce::Logger::writeToLog (juce::String ("pistas para ajustar: ") + (pistasUsables ? "si" : "no"));

    const double intensidad = valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0);
    const double fondo = valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0);

    if (pistasUsables && modoAjuste == ajustePreguntar)
    {
        auto nueva = std::make_unique<Previa>();
        if (nueva->cargar (carpetaAjuste))
        {
            previa = std::move (nueva);
            leerResultado (resultadoSinAjustar(), false);
            mostrarAjuste (intensidad, fondo);

            auto* ventana = getTopLevelComponent();
            if (ventana != nullptr && ventana != this && ventana->isOnDesktop())
                estudio_mac::tomarFoco (*ventana);
            if (isShowing())
                grabKeyboardFocus();
            return;
        }
        juce::Logger::writeToLog ("no se pudieron abrir las pistas: se aplica el resultado");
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
        pasoActual = pasos.size();
        progresoVisible.objetivo = 1.0;
        hecho.objetivo = 1.0;
        resumen = resumenExito (destino == entrada, destino, unirNotas (aviso, notaAjuste));

        if (trabajo != nullptr)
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
    if (ajustando)
    {
        cancelarAjuste();
        return;
    }
    if (aplicando)
        return;   // the hand-over cannot be interrupted

    if (trabajo != nullptr && ! terminado)
    {
        // The job ends through motorTermino with the cancel message; until then the button stays off.
        trabajo->cancelar();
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
    if (ajustando)               return texto ("Ajusta el resultado", "Adjust the result");
    if (aplicando)               return texto ("Aplicando", "Applying");
    if (terminado && exito)      return texto ("Voz lista", "Voice ready");
    if (terminado && fueCancelado) return texto ("Cancelado", "Canceled");
    if (terminado)               return texto ("No se pudo mejorar", "Couldn't enhance it");
    if (esperando)               return texto ("En espera", "Waiting");
    return texto ("Mejorando la voz", "Enhancing the voice");
}

//==============================================================================
void PanelResolve::fotograma (double segundos)
{
    const double dt = juce::jlimit (0.0, 0.05, segundos - ultimoFotograma);
    ultimoFotograma = segundos;
    if (dt <= 0.0)
        return;

    if (ajustando && previa != nullptr)
        actualizarBotonReproducir();

    if (trabajo != nullptr && ! terminado && ! esperando && ! ajustando && ! aplicando)
    {
        // The shown target never goes down: the estimate starts from the spring's current target.
        estimacion.objetivo = progresoVisible.objetivo;
        estimacion.pasoDeFotograma (dt, juce::Time::getMillisecondCounterHiRes());
        progresoVisible.objetivo = estimacion.objetivo;
    }

    // Only the appearance moves the window's scale and alpha; the other springs show inside the panel.
    if (aparicion.avanzar (dt, false))
        actualizarAparicion();
    progresoVisible.avanzar (dt, movimientoReducido);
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
    if (ajustando && disposicion::dentroDeBusqueda (e.x, e.y))
    {
        buscando = true;
        buscarEn (e.x);
        return;
    }

    buscando = false;
    arrastre.startDraggingComponent (getTopLevelComponent(), e);
}

void PanelResolve::mouseDrag (const juce::MouseEvent& e)
{
    if (buscando)
        buscarEn (e.x);
    else
        arrastre.dragComponent (getTopLevelComponent(), e, nullptr);
}

bool PanelResolve::keyPressed (const juce::KeyPress& tecla)
{
    if (tecla.getModifiers().isAnyModifierKeyDown())
        return false;

    const int codigo = tecla.getKeyCode();
    if (codigo == juce::KeyPress::returnKey && ajustando)
    {
        pulsarAplicar();
        return true;
    }
    if (codigo == juce::KeyPress::spaceKey && ajustando)
    {
        alternarReproduccion();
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
    const auto d = disponer (ajustando, modo == "estudio");
    botonCancelar.setBounds (d.cancelar);
    botonAplicar.setBounds (d.aplicar);
    botonReproducir.setBounds (d.reproducir);
    deslizadorIntensidad.setBounds (d.intensidad);
    deslizadorFondo.setBounds (d.fondo);
    botonOriginal.setBounds (d.original);
    noPreguntar.setBounds (d.noPreguntar);
    for (size_t i = 0; i < botonesLimpiador.size(); ++i)
        botonesLimpiador[i].setBounds (d.limpiador[i]);
}
