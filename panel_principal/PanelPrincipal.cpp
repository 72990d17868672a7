/*
 * Builds the main panel, lays it out, paints it and turns mouse, keyboard and file drags into
 * calls to abrirSelector or anadirArchivos. The view is derived from a few members: verResolve
 * picks the drop zone or the Resolve card, while trabajo and ultimoResultado decide whether the
 * progress bar and the "Show in folder" button appear. resized() applies all of them, so it also
 * has to run when one changes at an unchanged size. The rectangles it stores are then used by
 * paint and the mouse handlers. actualizarLista passes the queue to the list and ends with that
 * same layout pass.
 */
#include "panel_principal/PanelPrincipal.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "aspecto/Marca.h"
#include "aspecto/Tema.h"
#include "estudio_mac/Ventanas.h"
#include "motor/Mensajes.h"
#include "motor/Trabajo.h"

namespace
{
    void estiloEtiqueta (juce::Label& etiqueta, int estilo, float alto, juce::Colour color)
    {
        etiqueta.setFont (fuente (estilo, alto));
        etiqueta.setColour (juce::Label::textColourId, color);
    }
}

PanelPrincipal::PanelPrincipal()
{
    // Set before anything can be clicked; an owner or a test may assign another function
    // afterwards.
    revelar = [] (const juce::File& resultado) { estudio_mac::mostrarEnCarpeta (resultado); };

    titulo.setText ("Velora Voice Studio", juce::dontSendNotification);
    titulo.setFont (fuente (juce::Font::bold, 20.0f));   // colour: the look-and-feel's label colour

    // This build runs on Linux, so the subtitle names the user's computer rather than a Mac.
    subtitulo.setText (texto ("Voz de estudio para clips completos. Corre en tu equipo, sin internet.",
                              "Studio voice for whole clips. Runs on your computer, no internet."),
                       juce::dontSendNotification);
    estiloEtiqueta (subtitulo, juce::Font::plain, 13.0f, tema::tintaMedia);
    // The texts under the title and under the option rows start where the buttons above them start (a label's
    // own inset would push them 5 px in).
    for (auto* etiqueta : { &subtitulo, &descripcionModo, &descripcionLimpiador, &etiquetaSonoridad })
        etiqueta->setBorderSize (juce::BorderSize<int> (0));

    prepararOpciones();

    lineaEstado.setText (motorInstalado()
                             ? texto ("Arrastra aquí audio o video (WAV, MP3, M4A, MP4, MOV…)",
                                      "Drop audio or video here (WAV, MP3, M4A, MP4, MOV…)")
                             : texto ("Falta el paquete Estudio (el motor de mejora). ",
                                      "The Studio package (the enhancement engine) is missing. ") + comoInstalarMotor(),
                         juce::dontSendNotification);
    estiloEtiqueta (lineaEstado, juce::Font::plain, 13.0f, tema::tintaMedia);
    lineaEstado.setJustificationType (juce::Justification::centred);
    lineaEstado.setMinimumHorizontalScale (1.0f);   // a long message (the installer's path) wraps instead of squashing
    // A click anywhere in the drop zone opens the chooser, also on the texts drawn inside it.
    lineaEstado.setInterceptsMouseClicks (false, false);
    barra.setInterceptsMouseClicks (false, false);

    botonAnadir.setButtonText (texto ("Añadir archivos…", "Add files…"));
    botonAnadir.getProperties().set ("principal", true);
    botonAnadir.setTooltip (texto ("Elegir clips de audio o video (Ctrl+O)", "Choose audio or video clips (Ctrl+O)"));
    botonAnadir.onClick = [this] { abrirSelector(); };
    botonMostrar.setButtonText (texto ("Mostrar en la carpeta", "Show in folder"));
    // The file is read at click time, so the button opens the latest result. The test of revelar
    // matters because calling an empty std::function throws.
    botonMostrar.onClick = [this]
    {
        if (ultimoResultado != juce::File() && revelar)
            revelar (ultimoResultado);
    };
    lista.alVaciar = [this] { vaciarTerminados(); };
    // Ctrl+O works wherever the focus is inside the panel, the panel itself included.
    setWantsKeyboardFocus (true);

    // The size stays the same when the view changes, so JUCE would not lay out or redraw by
    // itself: resized() swaps the children and repaint() redraws the zone or card behind them.
    botonResolve.onClick = [this]
    {
        verResolve = ! verResolve;
        resized();
        repaint();
    };

    // The list type is spelled out because labels, buttons and boxes have different pointer types,
    // from which no common element type would be deduced.
    for (auto* hijo : std::initializer_list<juce::Component*> {
             &titulo, &subtitulo, &botonEstudio, &botonNatural, &descripcionModo, &botonRapida, &botonV1, &botonV2,
             &descripcionLimpiador, &etiquetaSonoridad, &selectorSonoridad, &etiquetaNucleos, &selectorNucleos, &lineaEstado, &barra, &botonResolve, &botonAjustar, &instrucciones,
             &botonCopiar, &rutaLanzador, &botonAnadir, &botonMostrar })
        addAndMakeVisible (hijo);
    addAndMakeVisible (lista);

    // Setting the size calls resized() at once, so this comes last, after the children are
    // prepared and added. The height is 524 + 150 = 674.
    setSize (560, altoBase + altoLista);
}

// The flags are cleared in the body, while the members still exist. Each is reached through a
// pointer, and whoever shares ownership of vivo can still read false from it after the panel is
// gone. trabajo is null when no job runs.
PanelPrincipal::~PanelPrincipal()
{
    *vivo = false;
    if (trabajo != nullptr)
        *trabajo->vivo = false;
}

// Cuts strips off the remaining area, so the order of the calls is the order on screen. At 560 x
// 674 the margins leave 520 x 634; the rows above take 236 and the bottom row, list and gaps take
// 194, which leaves a middle area 204 high.
void PanelPrincipal::resized()
{
    auto area = getLocalBounds().reduced (20);

    auto cabecera = area.removeFromTop (28);
    icono = cabecera.removeFromLeft (24).withSizeKeepingCentre (24, 24).toFloat();
    cabecera.removeFromLeft (6);
    titulo.setBounds (cabecera);

    subtitulo.setBounds (area.removeFromTop (20));
    area.removeFromTop (14);

    auto filaModo = area.removeFromTop (34);
    // For a row of 520 this gives 256, a gap of 8 and 256 for the other button.
    botonEstudio.setBounds (filaModo.removeFromLeft (filaModo.getWidth() / 2 - 4));
    filaModo.removeFromLeft (8);
    botonNatural.setBounds (filaModo);

    descripcionModo.setBounds (area.removeFromTop (36));
    area.removeFromTop (4);

    auto filaLimpiador = area.removeFromTop (30);
    // Two gaps of 8 leave 504 of 520, so each button gets 168. The third takes whatever remains,
    // including pixels lost to the integer division.
    const int w = (filaLimpiador.getWidth() - 16) / 3;
    botonRapida.setBounds (filaLimpiador.removeFromLeft (w));
    filaLimpiador.removeFromLeft (8);
    botonV1.setBounds (filaLimpiador.removeFromLeft (w));
    filaLimpiador.removeFromLeft (8);
    botonV2.setBounds (filaLimpiador);

    descripcionLimpiador.setBounds (area.removeFromTop (34));
    area.removeFromTop (4);

    // Loudness on the left, cores on the right, each a label and its choice.
    auto filaEntrega = area.removeFromTop (26);
    // Three fifths of 520 is 312: 74 for the label, 218 for the box and 20 of space. The cores get
    // the other 208.
    auto izquierda = filaEntrega.removeFromLeft (filaEntrega.getWidth() * 3 / 5);
    etiquetaSonoridad.setBounds (izquierda.removeFromLeft (74));
    selectorSonoridad.setBounds (izquierda.withTrimmedRight (20));
    etiquetaNucleos.setBounds (filaEntrega.removeFromLeft (60));
    selectorNucleos.setBounds (filaEntrega);
    area.removeFromTop (6);

    auto filaInferior = area.removeFromBottom (32);
    botonResolve.setBounds (filaInferior.removeFromLeft (170));
    botonAjustar.setBounds (filaInferior.removeFromRight (170));
    area.removeFromBottom (12);

    // The queue list lies between the drop zone and the bottom row, its place kept while it is empty, so the
    // window never grows or shrinks.
    lista.setBounds (area.removeFromBottom (altoLista - 12));
    // This gap and the 12 subtracted from the list's height cancel out, so list and gap together
    // use exactly altoLista.
    area.removeFromBottom (12);
    lista.setVisible (true);

    const auto medio = area;
    if (! verResolve)
    {
        zonaSoltar = medio;
        const auto interior = medio.reduced (24);
        lineaEstado.setBounds (interior.getX(), interior.getY() + (interior.getHeight() - 40) / 2 - 10,
                               interior.getWidth(), 40);
        barra.setBounds (medio.getX() + 54, interior.getY() + (interior.getHeight() - 6) / 2 + 26,
                         medio.getWidth() - 108, 6);

        // The buttons are centred as a group. With the panel 560 wide the centre is 280: alone,
        // the add button starts at 205; with the second one the total is 328 and it starts at 116.
        const bool conMostrar = ultimoResultado != juce::File();
        const int anchoAnadir = 150, anchoMostrar = 170;
        const int total = anchoAnadir + (conMostrar ? 8 + anchoMostrar : 0);
        const int x = medio.getCentreX() - total / 2;
        // A fixed offset from the top of the zone: in the 204 high area the 28 high buttons end at
        // 174, below the status text and the bar.
        const int y = medio.getY() + 146;
        botonAnadir.setBounds (x, y, anchoAnadir, 28);
        botonMostrar.setBounds (x + anchoAnadir + 8, y, anchoMostrar, 28);
    }
    else
    {
        tarjeta = medio;
        // An empty zone switches off its painting, the click that opens the chooser and the hand
        // cursor.
        zonaSoltar = {};
        auto interior = medio.reduced (14, 10);
        auto filaRuta = interior.removeFromBottom (30);
        botonCopiar.setBounds (filaRuta.removeFromRight (120));
        rutaLanzador.setBounds (filaRuta);
        instrucciones.setBounds (interior);
    }

    // Visibility is set for both views on every pass, so no child of the view just left stays on
    // screen.
    instrucciones.setVisible (verResolve);
    botonCopiar.setVisible (verResolve);
    rutaLanzador.setVisible (verResolve);
    lineaEstado.setVisible (! verResolve);
    barra.setVisible (! verResolve && trabajo != nullptr);
    botonAnadir.setVisible (! verResolve);
    botonMostrar.setVisible (! verResolve && ultimoResultado != juce::File());

    botonResolve.setButtonText (verResolve ? texto ("Volver", "Back") : texto ("Usar desde Resolve", "Use from Resolve"));
}

void PanelPrincipal::paint (juce::Graphics& g)
{
    g.fillAll (tema::grisFondo);
    dibujarMarca (g, tema::tintaClara, icono.getX(), icono.getY(), icono.getWidth(), icono.getHeight());

    if (! zonaSoltar.isEmpty())
    {
        const auto zona = zonaSoltar.toFloat();
        g.setColour (arrastrando ? tema::acento.withAlpha (0.1f) : tema::grisSuperficie);
        g.fillRoundedRectangle (zona, 10.0f);

        juce::Path borde;
        // The path runs half a pixel inside the zone so that the 1 px stroke centred on it falls
        // within the edge. jmax keeps the size from going negative in a very small zone.
        borde.addRoundedRectangle (zona.getX() + 0.5f, zona.getY() + 0.5f, juce::jmax (zona.getWidth() - 1.0f, 0.0f),
                                   juce::jmax (zona.getHeight() - 1.0f, 0.0f), 10.0f);
        const float trazos[] = { 5.0f, 4.0f };
        juce::Path discontinuo;
        // createDashedStroke produces the outline of the dashes, 5 on and 4 off, which is why the
        // result is filled and not stroked. The last argument is the number of entries in trazos.
        juce::PathStrokeType (1.0f).createDashedStroke (discontinuo, borde, trazos, 2);
        g.setColour (arrastrando ? tema::acento : tema::grisPista);
        g.fillPath (discontinuo);
    }

    if (verResolve)
    {
        g.setColour (tema::grisSuperficie);
        g.fillRoundedRectangle (tarjeta.toFloat(), 10.0f);
    }
}

// One admissible file is enough to accept the whole drag; the others are sorted out in
// anadirArchivos. The view is not consulted, so files can also be dropped while the Resolve steps
// are showing.
bool PanelPrincipal::isInterestedInFileDrag (const juce::StringArray& archivos)
{
    for (const auto& ruta : archivos)
        if (motivoDeRechazo (ruta).isEmpty())
            return true;
    return false;
}

void PanelPrincipal::fileDragEnter (const juce::StringArray&, int, int)
{
    arrastrando = true;
    repaint();
}

void PanelPrincipal::fileDragExit (const juce::StringArray&)
{
    arrastrando = false;
    repaint();
}

void PanelPrincipal::filesDropped (const juce::StringArray& archivos, int, int)
{
    // A drop ends the hover too, so the highlight is switched off here and not left to
    // fileDragExit.
    arrastrando = false;
    anadirArchivos (archivos);
    repaint();
}

bool PanelPrincipal::keyPressed (const juce::KeyPress& tecla)
{
    // commandModifier is Ctrl on Linux and Cmd on macOS. Returning true consumes the key; false
    // lets JUCE offer it to the parent components.
    if (tecla == juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0))
    {
        abrirSelector();
        return true;
    }
    return false;
}

void PanelPrincipal::mouseUp (const juce::MouseEvent& e)
{
    // mouseWasClicked() is false once the press has turned into a drag, so releasing after a drag
    // does not open the chooser.
    if (! verResolve && e.mouseWasClicked() && zonaSoltar.contains (e.getPosition()))
        abrirSelector();
}

void PanelPrincipal::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (! verResolve && zonaSoltar.contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                                          : juce::MouseCursor::NormalCursor);
}

void PanelPrincipal::tomarFoco()
{
    // JUCE expects a component to be showing before it takes focus; in the Resolve view the button
    // is hidden and the focus stays where it is.
    if (botonAnadir.isShowing())
        botonAnadir.grabKeyboardFocus();
}

void PanelPrincipal::actualizarLista()
{
    // While a clip waits in its adjust panel, the next that will need one says it is ready.
    const bool ajustando = enAjuste != 0;
    bool marcado = false;
    int actual = -1;
    for (size_t i = 0; i < cola.size(); ++i)
    {
        auto& c = cola[i];
        // Written for every row, so a mark from an earlier pass is cleared. At most the first
        // waiting row gets it: with one clip in its adjust panel, two waiting behind it and the
        // adjust button on, only the first of those two is marked.
        c.turnoDeAjuste = ajustando && ! marcado && c.estado == ClipEnCola::Estado::esperando && botonAjustar.getToggleState();
        marcado = marcado || c.turnoDeAjuste;
        // The last working or handed-over row wins; -1 tells the list there is none.
        if (c.estado == ClipEnCola::Estado::trabajando || c.estado == ClipEnCola::Estado::entregado)
            actual = static_cast<int> (i);
    }
    lista.mostrar (cola, textoCabecera (cola, tanda, trabajo != nullptr || ajustando), actual);

    // The list keeps its size, but the bar and the "Show in folder" button depend on trabajo and
    // ultimoResultado, which may have changed since the last layout.
    resized();
}

void PanelPrincipal::vaciarTerminados()
{
    // The remaining rows keep their order but move within the vector, so pointers or indices to
    // rows taken before this call must not be used after it. The list is refreshed afterwards from
    // the shortened queue.
    cola.erase (std::remove_if (cola.begin(), cola.end(), [] (const ClipEnCola& c) { return c.terminado(); }), cola.end());
    actualizarLista();
}
