/*
 * Reads a text table of inputs and expected stem gains, runs each row through `calcularGanancias`
 * and compares the float bits. Inputs and results are both stored as hexadecimal bit patterns, so
 * no decimal rounding comes between the table and the code.
 */
#include "pistas/Mezclador.h"
#include "tests/Entorno.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>

// The remix gain rule against the table the engine's remix (velora_mezcla.ganancias) is checked against too:
// the preview and the written remix must stay one rule, bit for bit.
namespace
{
    struct Fila
    {
        // Counted from 1, comments and blank lines included, to match what an editor shows.
        int linea = 0;
        float intensidad = 0, fondo = 0;
        bool soloOriginal = false, conEstudio = false;
        std::array<std::uint32_t, Mezclador::numPistas> esperado {};
    };

    // Base 16 text to raw bits: "3f800000" becomes the pattern of 1.0f.
    std::uint32_t bitsDe (const std::string& texto)  { return static_cast<std::uint32_t> (std::stoul (texto, nullptr, 16)); }

    // A row is intensity, background, two 0/1 flags, "->" and one gain per stem; '#' starts a
    // comment anywhere on the line.
    std::vector<Fila> leerTabla (const juce::File& archivo)
    {
        std::vector<Fila> filas;
        juce::StringArray lineas;
        archivo.readLines (lineas);
        for (int n = 0; n < lineas.size(); ++n)
        {
            const auto datos = lineas[n].upToFirstOccurrenceOf ("#", false, false).trim();
            if (datos.isEmpty())
                continue;
            std::istringstream campos (datos.toStdString());
            std::string i, f, solo, estudio, flecha;
            Fila fila;
            fila.linea = n + 1;
            campos >> i >> f >> solo >> estudio >> flecha;
            EXPECT_EQ (flecha, "->") << "línea " << fila.linea;
            fila.intensidad = std::bit_cast<float> (bitsDe (i));
            fila.fondo = std::bit_cast<float> (bitsDe (f));
            fila.soloOriginal = solo == "1";
            fila.conEstudio = estudio == "1";
            for (auto& g : fila.esperado)
            {
                std::string texto;
                campos >> texto;
                g = bitsDe (texto);
            }
            EXPECT_FALSE (campos.fail()) << "línea " << fila.linea;
            filas.push_back (fila);
        }
        return filas;
    }
}

TEST (TablaGanancias, ElMezcladorDaCadaFilaBitABit)
{
    const auto filas = leerTabla (carpetaDePruebas().getChildFile ("tablas/ganancias_mezcla.txt"));
    // A missing or emptied table gives no rows, and the loop below would then pass without
    // checking anything.
    ASSERT_GE (filas.size(), 20u);
    for (const auto& fila : filas)
    {
        SCOPED_TRACE ("línea " + std::to_string (fila.linea));
        const auto g = calcularGanancias (fila.intensidad, fila.fondo, fila.soloOriginal, fila.conEstudio);
        // Comparing bits also tells 0.0 from -0.0, which a float comparison calls equal.
        for (size_t s = 0; s < g.size(); ++s)
            EXPECT_EQ (std::bit_cast<std::uint32_t> (g[s]), fila.esperado[s]) << "pista " << s << ": " << g[s];
    }
}
