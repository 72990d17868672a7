/*
 * Compares a rendered component with a stored PNG while tolerating a different font. Outside the
 * text rectangles the two pictures are compared by the mean colour of small blocks; inside them,
 * by background, amount of ink and ink colour. zonasDeTexto finds those rectangles and fotoOpaca
 * makes the picture, and both must use the same root component for the coordinates to match.
 * compararConReferencia loads or rewrites the stored file, hands the comparison to
 * compararImagenes and saves the evidence when they differ.
 */
#include "tests/Referencias.h"
#include "tests/Entorno.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
    constexpr int lado = 8;
    // In levels of 0 to 255, on the rounded difference of block means. One pixel of 64 that is off
    // by 255 moves the mean by 4 and passes; two move it by 8 and fail.
    constexpr int toleranciaBloque = 6;

    struct Media
    {
        double r = 0.0, g = 0.0, b = 0.0;
        // The worst channel decides, so a change in one colour is not diluted by the other two.
        // Means of (100, 50, 20) and (103, 44.4, 20) differ by 5.6, which rounds to 6.
        int mayorDiferencia (const Media& o) const
        {
            return juce::roundToInt (std::max ({ std::abs (r - o.r), std::abs (g - o.g), std::abs (b - o.b) }));
        }
    };

    Media media (const juce::Image& img, juce::Rectangle<int> zona)
    {
        // Blocks at the right and bottom edges may stick out of the picture, so just the part
        // inside is averaged. An empty zone gives black, and the divisor of at least 1 avoids
        // dividing by zero.
        zona = zona.getIntersection (img.getBounds());
        Media m;
        const double n = std::max (1, zona.getWidth() * zona.getHeight());
        for (int y = zona.getY(); y < zona.getBottom(); ++y)
            for (int x = zona.getX(); x < zona.getRight(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                m.r += c.getRed();
                m.g += c.getGreen();
                m.b += c.getBlue();
            }
        m.r /= n;
        m.g /= n;
        m.b /= n;
        return m;
    }

    // A text rectangle as another font cannot change it: its background (the colour most of it has), how
    // much of it is ink (pixels well away from the background), and the colour of the ink's core (the
    // quarter of the ink farthest from the background).
    struct Tinta
    {
        Media fondo, nucleo;
        double fraccion = 0.0;

        // Takes two passes: the first finds the background, the second collects the pixels far
        // from it. A rectangle wholly outside the picture returns zeros.
        static Tinta de (const juce::Image& img, juce::Rectangle<int> zona)
        {
            zona = zona.getIntersection (img.getBounds());
            Tinta t;
            std::map<int, int> cuenta;
            for (int y = zona.getY(); y < zona.getBottom(); ++y)
                for (int x = zona.getX(); x < zona.getRight(); ++x)
                {
                    const auto c = img.getPixelAt (x, y);
                    // Groups nearly equal colours by keeping 5 bits per channel, packed in one
                    // key. (30, 30, 34) becomes 3, 3, 4 and the key 3172.
                    ++cuenta[(c.getRed() >> 3) << 10 | (c.getGreen() >> 3) << 5 | (c.getBlue() >> 3)];
                }
            if (cuenta.empty())
                return t;
            const int clave = std::max_element (cuenta.begin(), cuenta.end(),
                                                [] (const auto& a, const auto& b) { return a.second < b.second; })->first;
            // Unpacks the key to the middle of its group, so 3, 3, 4 gives (28, 28, 36), at most 4
            // levels from the real colour in each channel.
            t.fondo = { (double) ((clave >> 10 & 31) * 8 + 4), (double) ((clave >> 5 & 31) * 8 + 4), (double) ((clave & 31) * 8 + 4) };

            std::vector<std::pair<int, juce::Colour>> tinta;
            for (int y = zona.getY(); y < zona.getBottom(); ++y)
                for (int x = zona.getX(); x < zona.getRight(); ++x)
                {
                    const auto c = img.getPixelAt (x, y);
                    const Media m { (double) c.getRed(), (double) c.getGreen(), (double) c.getBlue() };
                    const int d = m.mayorDiferencia (t.fondo);
                    // Leaves out faint antialiased edges, which vary with the font's shapes.
                    if (d > 48)
                        tinta.push_back ({ d, c });
                }
            t.fraccion = (double) tinta.size() / (double) (zona.getWidth() * zona.getHeight());
            std::sort (tinta.begin(), tinta.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
            // Averages the strongest quarter, rounded down, but at least one pixel when there is
            // ink: 10 ink pixels use 2, and 3 use 1. The sort above puts the farthest first.
            const size_t n = std::max<size_t> (tinta.size() / 4, tinta.empty() ? 0 : 1);
            for (size_t i = 0; i < n; ++i)
            {
                t.nucleo.r += tinta[i].second.getRed() / (double) n;
                t.nucleo.g += tinta[i].second.getGreen() / (double) n;
                t.nucleo.b += tinta[i].second.getBlue() / (double) n;
            }
            return t;
        }

        // Why two rectangles do not show the same text; empty when they do.
        juce::String diferencia (const Tinta& o) const
        {
            // Backgrounds are group centres 8 levels apart, so a shade that falls in the
            // neighbouring group passes and one two groups away, 16 levels, does not.
            if (fondo.mayorDiferencia (o.fondo) > 12)
                return "background";
            // Stray pixels do not count as text: in a 100 by 20 rectangle, 3 ink pixels are none
            // and 5 are some.
            const bool hay = fraccion > 0.002, habia = o.fraccion > 0.002;
            if (hay != habia)
                return hay ? "text where there was none" : "no text";
            if (! hay)
                return {};
            // Checked both ways, so twice as much or half as much ink is the limit whichever
            // picture has more.
            if (fraccion > 2.0 * o.fraccion || o.fraccion > 2.0 * fraccion)
                return "amount of ink " + juce::String (fraccion, 3) + " against " + juce::String (o.fraccion, 3);
            if (nucleo.mayorDiferencia (o.nucleo) > 40)
                return "ink colour";
            return {};
        }
    };

    bool escribirPng (const juce::Image& img, const juce::File& destino)
    {
        destino.getParentDirectory().createDirectory();
        // Without this the new PNG would be appended after the old one's bytes.
        destino.deleteFile();
        juce::FileOutputStream salida (destino);
        return salida.openedOk() && juce::PNGImageFormat().writeImageToStream (img, salida);
    }
}

juce::Image fotoOpaca (juce::Component& c, juce::Colour fondo)
{
    // The snapshot can have transparent parts; drawing it over a filled RGB image settles them
    // against the given background.
    const auto foto = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    juce::Image opaca (juce::Image::RGB, foto.getWidth(), foto.getHeight(), true);
    juce::Graphics g (opaca);
    g.fillAll (fondo);
    g.drawImageAt (foto, 0, 0);
    return opaca;
}

juce::Array<juce::Rectangle<int>> zonasDeTexto (juce::Component& raiz)
{
    juce::Array<juce::Rectangle<int>> zonas;
    std::function<void (juce::Component&)> recorrer = [&] (juce::Component& c)
    {
        for (auto* hijo : c.getChildren())
        {
            // Skips the hidden component together with everything inside it.
            if (! hijo->isVisible())
                continue;
            const auto* boton = dynamic_cast<juce::Button*> (hijo);
            if (dynamic_cast<juce::Label*> (hijo) != nullptr || dynamic_cast<juce::TextEditor*> (hijo) != nullptr
                || dynamic_cast<juce::ComboBox*> (hijo) != nullptr || (boton != nullptr && boton->getButtonText().isNotEmpty()))
                zonas.add (raiz.getLocalArea (hijo, hijo->getLocalBounds()));
            // Goes on inside components already listed, so nested rectangles can appear, such as a
            // label within a combo box.
            recorrer (*hijo);
        }
    };
    recorrer (raiz);
    return zonas;
}

Comparacion compararImagenes (const juce::Image& imagen, const juce::Image& referencia,
                              const juce::Array<juce::Rectangle<int>>& texto)
{
    Comparacion r;
    if (referencia.getBounds() != imagen.getBounds())
    {
        // Pictures of different size cannot be matched block by block, so this returns before a
        // map is made.
        r.informe = "size " + imagen.getBounds().toString() + ", reference " + referencia.getBounds().toString();
        return r;
    }

    // The map shows the picture dimmed, with every block that differs in red and every text rectangle that
    // differs framed in red.
    r.mapa = imagen.createCopy();
    // Drawing goes to a deep copy, because juce::Image objects share their pixels when assigned;
    // the red marks never reach the picture being measured.
    juce::Graphics g (r.mapa);
    g.fillAll (juce::Colours::black.withAlpha (0.6f));

    int bloques = 0, peor = 0;
    for (int y = 0; y < imagen.getHeight(); y += lado)
        for (int x = 0; x < imagen.getWidth(); x += lado)
        {
            const juce::Rectangle<int> bloque (x, y, lado, lado);
            bool enTexto = false;
            // A block that merely touches a text rectangle is skipped whole, as it may hold part
            // of a glyph.
            for (const auto& t : texto)
                enTexto = enTexto || t.intersects (bloque);
            if (enTexto)
                continue;
            const int d = media (imagen, bloque).mayorDiferencia (media (referencia, bloque));
            peor = std::max (peor, d);
            if (d > toleranciaBloque)
            {
                ++bloques;
                g.setColour (juce::Colours::red);
                g.fillRect (bloque);
            }
        }

    juce::StringArray textos;
    for (const auto& t : texto)
    {
        const auto d = Tinta::de (imagen, t).diferencia (Tinta::de (referencia, t));
        if (d.isNotEmpty())
        {
            textos.add (t.toString() + " (" + d + ")");
            g.setColour (juce::Colours::red);
            g.drawRect (t, 2);
        }
    }

    r.igual = bloques == 0 && textos.isEmpty();
    if (! r.igual)
    {
        r.informe << bloques << " blocks differ (largest by " << peor << " levels)";
        if (! textos.isEmpty())
            r.informe << "; text differs at " << textos.joinIntoString (", ");
    }
    return r;
}

Comparacion compararConReferencia (const juce::Image& imagen, const juce::String& nombre,
                                    const juce::Array<juce::Rectangle<int>>& texto)
{
    const auto archivo = carpetaDePruebas().getChildFile ("referencias").getChildFile (nombre + ".png");

    // With the variable set to exactly 1, the picture becomes the new reference and nothing is
    // compared; igual then tells whether the file was written.
    if (const char* nuevas = std::getenv ("VELORA_REFERENCIAS_NUEVAS"); nuevas != nullptr && juce::String (nuevas) == "1")
    {
        Comparacion r;
        r.igual = escribirPng (imagen, archivo);
        r.informe = "written " + archivo.getFullPathName();
        return r;
    }

    const auto referencia = juce::ImageFileFormat::loadFrom (archivo);
    if (! referencia.isValid())
    {
        Comparacion r;
        r.informe = "no reference " + archivo.getFullPathName() + " (VELORA_REFERENCIAS_NUEVAS=1 makes it)";
        return r;
    }

    auto r = compararImagenes (imagen, referencia, texto);
    // The map is missing when the sizes differ, and then no pictures are saved and the report
    // keeps its size message.
    if (! r.igual && r.mapa.isValid())
    {
        const auto carpeta = juce::File::getCurrentWorkingDirectory().getChildFile ("referencias-distintas");
        escribirPng (imagen, carpeta.getChildFile (nombre + ".png"));
        escribirPng (r.mapa, carpeta.getChildFile (nombre + ".diferencias.png"));
        r.informe = nombre + ": " + r.informe + "; see " + carpeta.getFullPathName();
    }
    return r;
}
