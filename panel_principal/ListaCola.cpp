/*
 * Turns the queue's entries into text and draws them as a scrolling list. ListaCola::mostrar is
 * the way in: it copies the entries, lays the rows out and then scrolls. The layout leaves each
 * row's top in arribas, which painting, scrolling and tooltips all read, so it has to be
 * recomputed whenever the entries or the width change. textoEstado serves both the measuring and
 * the drawing of a row, which keeps the row's height in step with what it shows.
 */
#include "panel_principal/ListaCola.h"
#include "ajustes/Idioma.h"
#include "aspecto/Tema.h"
#include "motor/Protocolo.h"

namespace
{
    // Only 1 takes the singular. Callers pass the same word twice where it does not change, and
    // leave out zero counts before calling.
    juce::String cuenta (int n, const char* unoEs, const char* variosEs, const char* unoEn, const char* variosEn)
    {
        return juce::String (n) + " " + (n == 1 ? texto (unoEs, unoEn) : texto (variosEs, variosEn));
    }
}

juce::String textoEstado (const ClipEnCola& c)
{
    using E = ClipEnCola::Estado;
    switch (c.estado)
    {
        case E::esperando:  return c.turnoDeAjuste ? texto ("Listo para ajustar", "Ready to adjust")
                                                   : texto ("En espera", "Waiting");
        case E::trabajando:
        {
            // Progress is clamped after rounding, so a value slightly outside 0 to 1 still reads
            // as 0 to 100: 0.456 gives "46 %".
            const auto porcentaje = juce::String (juce::jlimit (0, 100, juce::roundToInt (c.progreso * 100.0))) + " %";
            const auto tiempo = c.segundosRestantes > 0.0 ? textoTiempoRestante (c.segundosRestantes)
                                                          : texto ("Calculando el tiempo", "Estimating time");
            return porcentaje + juce::String::fromUTF8 (" · ") + tiempo;
        }
        case E::listo:      return texto ("Listo: ", "Done: ") + c.resultado.getFileName()
                                   + (c.nota.isNotEmpty() ? juce::String::fromUTF8 (" · ") + c.nota : juce::String());
        case E::cancelado:  return texto ("Cancelado", "Canceled");
        case E::entregado:  return texto ("En su ventana de ajuste", "In its adjust window");
        case E::fallo:
        case E::rechazado:  return c.mensaje;
    }
    return {};
}

double estimarRestante (double p, double segundos)
{
    // These limits also keep the division below away from zero, and a finished job gets no
    // estimate.
    if (p < 0.02 || p >= 1.0 || segundos < 1.0)
        return 0.0;
    // Time spent per unit done, times what is left: 30 s at 0.25 gives 30 * 0.75 / 0.25 = 90 s.
    return segundos * (1.0 - p) / p;
}

juce::String textoCabecera (const std::vector<ClipEnCola>& entradas, int tandaActual, bool trabajando)
{
    using E = ClipEnCola::Estado;
    if (trabajando)
    {
        int empezados = 0, total = 0;
        for (const auto& c : entradas)
        {
            // Refused files keep tanda at -1, so they never enter the total of a run.
            if (c.tanda != tandaActual)
                continue;
            ++total;
            // Everything past waiting counts as started, the working clip included: one done, one
            // working and three waiting read as "2 of 5".
            empezados += c.estado != E::esperando ? 1 : 0;
        }
        return juce::String (empezados) + texto (" de ", " of ") + juce::String (total);
    }

    // With nothing working, the counts cover the whole list, whatever run each clip came from.
    int listos = 0, fallos = 0, entregados = 0, rechazados = 0, esperando = 0, cancelados = 0;
    for (const auto& c : entradas)
    {
        listos += c.estado == E::listo ? 1 : 0;
        fallos += c.estado == E::fallo ? 1 : 0;
        entregados += c.estado == E::entregado ? 1 : 0;
        rechazados += c.estado == E::rechazado ? 1 : 0;
        esperando += c.estado == E::esperando ? 1 : 0;
        cancelados += c.estado == E::cancelado ? 1 : 0;
    }
    juce::StringArray partes;
    if (esperando > 0)   partes.add (cuenta (esperando, "en espera", "en espera", "waiting", "waiting"));
    if (listos > 0)      partes.add (cuenta (listos, "listo", "listos", "done", "done"));
    if (fallos > 0)      partes.add (cuenta (fallos, "con error", "con error", "failed", "failed"));
    if (cancelados > 0)  partes.add (cuenta (cancelados, "cancelado", "cancelados", "canceled", "canceled"));
    if (entregados > 0)  partes.add (cuenta (entregados, "en ajuste", "en ajuste", "adjusting", "adjusting"));
    if (rechazados > 0)  partes.add (cuenta (rechazados, "no admitido", "no admitidos", "not added", "not added"));
    return partes.joinIntoString (juce::String::fromUTF8 (" · "));
}

juce::String textoFinTanda (const std::vector<ClipEnCola>& entradas, int tanda)
{
    using E = ClipEnCola::Estado;
    int total = 0, listos = 0, fallos = 0, cancelados = 0;
    for (const auto& c : entradas)
    {
        if (c.tanda != tanda)
            continue;
        // The total takes every clip of the run, including those handed to an adjust window, which
        // no other counter here picks up. Two done and one handed over give "2 of 3" with no
        // failure listed.
        ++total;
        listos += c.estado == E::listo ? 1 : 0;
        fallos += c.estado == E::fallo ? 1 : 0;
        cancelados += c.estado == E::cancelado ? 1 : 0;
    }
    if (total < 2)
        return {};
    juce::StringArray partes;
    partes.add (juce::String (listos) + texto (" de ", " of ") + juce::String (total)
                + (listos == 1 ? texto (" listo", " done") : texto (" listos", " done")));
    if (fallos > 0)      partes.add (cuenta (fallos, "con error", "con error", "failed", "failed"));
    if (cancelados > 0)  partes.add (cuenta (cancelados, "cancelado", "cancelados", "canceled", "canceled"));
    return texto ("Terminado: ", "Finished: ") + partes.joinIntoString (juce::String::fromUTF8 (" · "));
}

//==============================================================================
ListaCola::ListaCola()
{
    botonVaciar.setButtonText (texto ("Vaciar lista", "Clear list"));
    // alVaciar is looked up at click time, so the owner can set it after construction or leave it
    // empty.
    botonVaciar.onClick = [this] { if (alVaciar) alVaciar(); };
    addChildComponent (botonVaciar);   // shown once there is a list to clear

    // False means the viewport does not own the rows: filas is a member and must not be deleted by
    // it.
    vista.setViewedComponent (&filas, false);
    vista.setScrollBarsShown (true, false);
    vista.setScrollBarThickness (6);
    addAndMakeVisible (vista);
}

void ListaCola::resized()
{
    auto area = getLocalBounds();
    auto cabeza = area.removeFromTop (altoCabecera);
    botonVaciar.setBounds (cabeza.removeFromRight (110).withSizeKeepingCentre (110, 22));
    vista.setBounds (area);
    // The rows' height here is the one left by the previous layout. If it overflows the view, 8
    // pixels are given up: 6 for the scroll bar and 2 as a gap.
    const int ancho = juce::jmax (0, area.getWidth() - (filas.getHeight() > area.getHeight() ? 8 : 0));
    // disponer has to run before altoTotal, which reads the last top it stores.
    filas.disponer (ancho);
    filas.setSize (ancho, filas.altoTotal());
}

namespace
{
    // The working clip's name is bold and therefore wider. Both measuring and painting take the
    // font from here, so the name's column fits what is drawn.
    juce::Font letraNombre (const ClipEnCola& c)
    {
        return fuente (c.estado == ClipEnCola::Estado::trabajando ? juce::Font::bold : juce::Font::plain, 12.0f);
    }

    juce::Font letraEstado()    { return fuente (juce::Font::plain, 12.0f); }
}

ListaCola::Filas::Partes ListaCola::Filas::partes (const ClipEnCola& c, juce::Rectangle<int> fila)
{
    // The name takes what it needs, up to two fifths; the state gets the rest of the row.
    auto interior = fila.reduced (8, 0);
    // The 2 extra pixels cover rounding down. In a row 300 wide the interior is 284, so a name
    // gets at most 113; one measuring 60 takes 62 and leaves 284 - 62 - 12 = 210 for the state.
    const int anchoNombre = juce::jmin (interior.getWidth() * 2 / 5,
                                        juce::roundToInt (letraNombre (c).getStringWidthFloat (c.clip.getFileName())) + 2);
    Partes p;
    p.nombre = interior.removeFromLeft (anchoNombre);
    p.estado = interior.withTrimmedLeft (12);
    return p;
}

// Stores where each row starts, plus a final entry for the bottom of the last one. Three rows
// whose second has a long state give 0, 22, 58, 80. Only the width passed to partes matters here,
// since the height is what is being worked out.
void ListaCola::Filas::disponer (int ancho)
{
    // A state too long for one line (a failure's message, a note) gets a second line instead of being cut.
    arribas.clear();
    int y = 0;
    for (const auto& c : entradas)
    {
        arribas.push_back (y);
        const auto p = partes (c, { 0, 0, ancho, altoFila });
        const bool larga = letraEstado().getStringWidthFloat (textoEstado (c)) > static_cast<float> (p.estado.getWidth());
        y += larga ? altoFilaDoble : altoFila;
    }
    arribas.push_back (y);
}

int ListaCola::arribaDeFila (int i) const
{
    // An index outside arribas gives 0 instead of failing.
    return i >= 0 && static_cast<size_t> (i) < filas.arribas.size() ? filas.arribas[static_cast<size_t> (i)] : 0;
}

int ListaCola::altoDeFila (int i) const
{
    // A row's height is the distance to the next top, so the closing entry of arribas is what
    // gives the last row its height.
    return i >= 0 && static_cast<size_t> (i) + 1 < filas.arribas.size()
               ? filas.arribas[static_cast<size_t> (i) + 1] - filas.arribas[static_cast<size_t> (i)]
               : 0;
}

void ListaCola::mostrar (const std::vector<ClipEnCola>& entradas, const juce::String& cabeceraNueva, int actual)
{
    cabecera = cabeceraNueva;
    filas.entradas = entradas;
    // Refused, failed and cancelled clips count as finished too, so a list holding only those can
    // still be cleared.
    botonVaciar.setEnabled (std::any_of (entradas.begin(), entradas.end(), [] (const auto& c) { return c.terminado(); }));
    botonVaciar.setVisible (! entradas.empty());
    resized();
    resized();   // the width depends on whether the rows now need the scroll bar

    // Scrolls as little as possible, and only after the layout, because it needs the new tops. In
    // a view 100 high at position 0, a row from 110 to 132 moves the view to 32; a row already in
    // full view leaves it alone.
    if (actual >= 0 && static_cast<size_t> (actual) < entradas.size())
    {
        const int arriba = arribaDeFila (actual);
        const int altoActual = altoDeFila (actual);
        const int alto = vista.getHeight();
        auto y = vista.getViewPositionY();
        if (arriba < y)
            y = arriba;
        else if (arriba + altoActual > y + alto)
            y = arriba + altoActual - alto;
        vista.setViewPosition (0, y);
    }
    filas.repaint();
    repaint();
}

void ListaCola::paint (juce::Graphics& g)
{
    g.setColour (tema::tintaMedia);
    g.setFont (fuente (juce::Font::bold, 13.0f));
    // The 118 taken off the right is the button's 110 plus a gap of 8.
    g.drawFittedText (cabecera, getLocalBounds().removeFromTop (altoCabecera).withTrimmedRight (118),
                      juce::Justification::centredLeft, 1);

    // The list's place is kept while it is empty, so the window never changes size; it says what comes there.
    if (filas.entradas.empty())
    {
        g.setColour (tema::tintaTenue);
        g.setFont (fuente (juce::Font::plain, 12.0f));
        g.drawText (texto ("Aquí aparecerán los clips que añadas, cada uno con su estado.",
                           "The clips you add appear here, each with its state."),
                    getLocalBounds().withTrimmedTop (altoCabecera), juce::Justification::centred);
    }
}

void ListaCola::Filas::paint (juce::Graphics& g)
{
    using E = ClipEnCola::Estado;
    const int ancho = getWidth();
    // The second condition keeps the reading of arribas[i + 1] in range even if the rows have not
    // been laid out for these entries.
    for (size_t i = 0; i < entradas.size() && i + 1 < arribas.size(); ++i)
    {
        const auto& c = entradas[i];
        const juce::Rectangle<int> fila (0, arribas[i], ancho, arribas[i + 1] - arribas[i]);
        if (i % 2 == 0)
        {
            g.setColour (tema::grisSuperficie);
            g.fillRect (fila);
        }

        if (c.estado == E::trabajando)
        {
            // The row's own progress: the row fills with a faint accent from the left, as a bar would.
            g.setColour (tema::acento.withAlpha (0.22f));
            // The fill is translucent and drawn between the stripe and the text, so both stay
            // visible; progress 0.5 in a row 300 wide fills 150.
            g.fillRect (fila.withWidth (juce::roundToInt (ancho * juce::jlimit (0.0, 1.0, c.progreso))));
        }

        const auto p = partes (c, fila);
        g.setFont (letraNombre (c));
        g.setColour (c.estado == E::esperando ? tema::tintaTenue : tema::tintaClara);
        // The name is held to the height of a single line, so in a double row it stays at the top
        // while the state uses the full height. The scale of 1.0 forbids squeezing the letters.
        g.drawFittedText (c.clip.getFileName(), p.nombre.withHeight (altoFila), juce::Justification::centredLeft, 1, 1.0f);

        const bool malo = c.estado == E::fallo || c.estado == E::rechazado;
        g.setColour (malo ? tema::rojoError : c.estado == E::listo ? tema::tintaMedia : tema::tintaTenue);
        g.setFont (letraEstado());
        g.drawFittedText (textoEstado (c), p.estado, juce::Justification::centredRight, 2, 1.0f);
    }
}

juce::String ListaCola::ayudaDeFila (int y) const
{
    if (y < 0)
        return {};
    size_t i = 0;
    // Walks to the last top not below y. With tops 0, 22, 58, 80, y = 30 gives row 1; y = 90 stops
    // at index 3, which is past the entries and returns nothing.
    while (i + 1 < filas.arribas.size() && y >= filas.arribas[i + 1])
        ++i;
    if (i >= filas.entradas.size() || filas.entradas[i].estado != ClipEnCola::Estado::listo)
        return {};
    return filas.entradas[i].informe;
}

juce::String ListaCola::Filas::getTooltip()
{
    // The mouse position is relative to the rows component, which moves as a whole when scrolled,
    // so it needs no scroll offset.
    if (auto* lista = findParentComponentOfClass<ListaCola>())
        return lista->ayudaDeFila (getMouseXYRelative().y);
    return {};
}
