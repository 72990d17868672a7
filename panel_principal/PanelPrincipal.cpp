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
    // Dropped paths are absolute; anything else is not a file we can name.
    juce::File archivoDeRuta (const juce::String& ruta)
    {
        return juce::File::isAbsolutePath (ruta) ? juce::File (ruta) : juce::File();
    }

    void estiloEtiqueta (juce::Label& etiqueta, int estilo, float alto, juce::Colour color)
    {
        etiqueta.setFont (fuente (estilo, alto));
        etiqueta.setColour (juce::Label::textColourId, color);
    }
}

PanelPrincipal::PanelPrincipal()
{
    revelar = [] (const juce::File& resultado) { estudio_mac::mostrarEnCarpeta (resultado); };

    titulo.setText ("Velora Voice Studio", juce::dontSendNotification);
    titulo.setFont (fuente (juce::Font::bold, 20.0f));   // colour: the look-and-feel's label colour

    // This build runs on Linux, so the subtitle names the user's computer rather than a Mac.
    subtitulo.setText (texto ("Voz de estudio para clips completos. Corre en tu equipo, sin internet.",
                              "Studio voice for whole clips. Runs on your computer, no internet."),
                       juce::dontSendNotification);
    estiloEtiqueta (subtitulo, juce::Font::plain, 13.0f, tema::tintaMedia);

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

    botonResolve.onClick = [this]
    {
        verResolve = ! verResolve;
        resized();
        repaint();
    };

    for (auto* hijo : std::initializer_list<juce::Component*> {
             &titulo, &subtitulo, &botonEstudio, &botonNatural, &descripcionModo, &botonRapida, &botonV1, &botonV2,
             &descripcionLimpiador, &lineaEstado, &barra, &botonResolve, &botonAjustar, &instrucciones,
             &botonCopiar, &rutaLanzador })
        addAndMakeVisible (hijo);

    setSize (560, 488);
}

PanelPrincipal::~PanelPrincipal()
{
    *vivo = false;
    if (trabajo != nullptr)
        *trabajo->vivo = false;
}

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
    botonEstudio.setBounds (filaModo.removeFromLeft (filaModo.getWidth() / 2 - 4));
    filaModo.removeFromLeft (8);
    botonNatural.setBounds (filaModo);

    descripcionModo.setBounds (area.removeFromTop (36));
    area.removeFromTop (4);

    auto filaLimpiador = area.removeFromTop (30);
    const int w = (filaLimpiador.getWidth() - 16) / 3;
    botonRapida.setBounds (filaLimpiador.removeFromLeft (w));
    filaLimpiador.removeFromLeft (8);
    botonV1.setBounds (filaLimpiador.removeFromLeft (w));
    filaLimpiador.removeFromLeft (8);
    botonV2.setBounds (filaLimpiador);

    descripcionLimpiador.setBounds (area.removeFromTop (34));

    auto filaInferior = area.removeFromBottom (32);
    botonResolve.setBounds (filaInferior.removeFromLeft (170));
    botonAjustar.setBounds (filaInferior.removeFromRight (170));
    area.removeFromBottom (12);

    const auto medio = area;
    if (! verResolve)
    {
        zonaSoltar = medio;
        const auto interior = medio.reduced (24);
        lineaEstado.setBounds (interior.getX(), interior.getY() + (interior.getHeight() - 40) / 2 - 10,
                               interior.getWidth(), 40);
        barra.setBounds (medio.getX() + 54, interior.getY() + (interior.getHeight() - 6) / 2 + 26,
                         medio.getWidth() - 108, 6);
    }
    else
    {
        tarjeta = medio;
        zonaSoltar = {};
        auto interior = medio.reduced (14, 10);
        auto filaRuta = interior.removeFromBottom (30);
        botonCopiar.setBounds (filaRuta.removeFromRight (120));
        rutaLanzador.setBounds (filaRuta);
        instrucciones.setBounds (interior);
    }

    instrucciones.setVisible (verResolve);
    botonCopiar.setVisible (verResolve);
    rutaLanzador.setVisible (verResolve);
    lineaEstado.setVisible (! verResolve);
    barra.setVisible (! verResolve && trabajo != nullptr);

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
        borde.addRoundedRectangle (zona.getX() + 0.5f, zona.getY() + 0.5f, juce::jmax (zona.getWidth() - 1.0f, 0.0f),
                                   juce::jmax (zona.getHeight() - 1.0f, 0.0f), 10.0f);
        const float trazos[] = { 5.0f, 4.0f };
        juce::Path discontinuo;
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

bool PanelPrincipal::isInterestedInFileDrag (const juce::StringArray& archivos)
{
    for (const auto& ruta : archivos)
        if (const auto clip = archivoDeRuta (ruta); clip != juce::File() && archivoAdmitido (clip))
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
    arrastrando = false;
    for (const auto& ruta : archivos)
    {
        const auto clip = archivoDeRuta (ruta);
        if (clip != juce::File() && archivoAdmitido (clip))
            pendientes.add (clip);
    }
    siguiente();
    repaint();
}
