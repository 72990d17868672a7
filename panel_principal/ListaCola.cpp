#include "panel_principal/ListaCola.h"
#include "ajustes/Idioma.h"
#include "aspecto/Tema.h"
#include "motor/Protocolo.h"

namespace
{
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
    if (p < 0.02 || p >= 1.0 || segundos < 1.0)
        return 0.0;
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
            if (c.tanda != tandaActual)
                continue;
            ++total;
            empezados += c.estado != E::esperando ? 1 : 0;
        }
        return juce::String (empezados) + texto (" de ", " of ") + juce::String (total);
    }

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
    botonVaciar.onClick = [this] { if (alVaciar) alVaciar(); };
    addAndMakeVisible (botonVaciar);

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
    filas.setSize (juce::jmax (0, area.getWidth() - (filas.getHeight() > area.getHeight() ? 8 : 0)),
                   static_cast<int> (filas.entradas.size()) * altoFila);
}

void ListaCola::mostrar (const std::vector<ClipEnCola>& entradas, const juce::String& cabeceraNueva, int actual)
{
    cabecera = cabeceraNueva;
    filas.entradas = entradas;
    botonVaciar.setEnabled (std::any_of (entradas.begin(), entradas.end(), [] (const auto& c) { return c.terminado(); }));
    resized();
    resized();   // the width depends on whether the rows now need the scroll bar

    if (actual >= 0)
    {
        const int arriba = actual * altoFila;
        const int alto = vista.getHeight();
        auto y = vista.getViewPositionY();
        if (arriba < y)
            y = arriba;
        else if (arriba + altoFila > y + alto)
            y = arriba + altoFila - alto;
        vista.setViewPosition (0, y);
    }
    filas.repaint();
    repaint();
}

void ListaCola::paint (juce::Graphics& g)
{
    g.setColour (tema::tintaMedia);
    g.setFont (fuente (juce::Font::bold, 13.0f));
    g.drawFittedText (cabecera, getLocalBounds().removeFromTop (altoCabecera).withTrimmedRight (118),
                      juce::Justification::centredLeft, 1);
}

void ListaCola::Filas::paint (juce::Graphics& g)
{
    using E = ClipEnCola::Estado;
    const int ancho = getWidth();
    for (size_t i = 0; i < entradas.size(); ++i)
    {
        const auto& c = entradas[i];
        const juce::Rectangle<int> fila (0, static_cast<int> (i) * altoFila, ancho, altoFila);
        if (i % 2 == 0)
        {
            g.setColour (tema::grisSuperficie);
            g.fillRect (fila);
        }

        if (c.estado == E::trabajando)
        {
            // The row's own progress: a thin accent line along its bottom.
            g.setColour (tema::acento);
            g.fillRect (fila.getX(), fila.getBottom() - 2, juce::roundToInt (ancho * juce::jlimit (0.0, 1.0, c.progreso)), 2);
        }

        auto interior = fila.reduced (8, 0);
        const auto nombre = interior.removeFromLeft (interior.getWidth() * 2 / 5);
        g.setFont (fuente (c.estado == E::trabajando ? juce::Font::bold : juce::Font::plain, 12.0f));
        g.setColour (c.estado == E::esperando ? tema::tintaTenue : tema::tintaClara);
        g.drawFittedText (c.clip.getFileName(), nombre, juce::Justification::centredLeft, 1, 1.0f);

        const bool malo = c.estado == E::fallo || c.estado == E::rechazado;
        g.setColour (malo ? tema::rojoError : c.estado == E::listo ? tema::tintaMedia : tema::tintaTenue);
        g.setFont (fuente (juce::Font::plain, 12.0f));
        g.drawFittedText (textoEstado (c), interior.withTrimmedLeft (8), juce::Justification::centredRight, 1, 1.0f);
    }
}

juce::String ListaCola::ayudaDeFila (int y) const
{
    if (y < 0)
        return {};
    const auto i = static_cast<size_t> (y / altoFila);
    if (i >= filas.entradas.size() || filas.entradas[i].estado != ClipEnCola::Estado::listo)
        return {};
    return filas.entradas[i].informe;
}

juce::String ListaCola::Filas::getTooltip()
{
    if (auto* lista = findParentComponentOfClass<ListaCola>())
        return lista->ayudaDeFila (getMouseXYRelative().y);
    return {};
}
