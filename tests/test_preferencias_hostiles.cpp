// Preference files as the fuzzing campaign left them: none may stop the program, each reads as the
// defaults or as what it holds, and what it holds survives the program's rewrites.
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

namespace
{
    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }

    void ponerArchivo (const juce::File& fuente)
    {
        archivoPreferencias().getParentDirectory().createDirectory();
        ASSERT_TRUE (fuente.copyFileTo (archivoPreferencias()));
    }
}

TEST (PreferenciasHostiles, ArchivosQueSeLeenComoLosValoresPorDefecto)
{
    struct Caso { const char* nombre; const char* archivo; };
    const Caso casos[] = {
        { "10000 niveles", "preferencias-anidado/anidado_10000.json" },
        { "100000 niveles", "preferencias-anidado/anidado_100000.json" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Usuario u;
        ponerArchivo (hostil (c.archivo));

        EXPECT_EQ (modoGuardado(), "estudio");
        EXPECT_TRUE (ajustarAlTerminar());
        EXPECT_DOUBLE_EQ (valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0), 100.0);
        EXPECT_EQ (leerPreferencias().getDynamicObject()->getProperties().size(), 0);

        // The next change rewrites it as an object holding only that key.
        guardarPreferencia ("modo", "natural");
        EXPECT_EQ (archivoPreferencias().loadFileAsString(), "{\r\n  \"modo\": \"natural\"\r\n}");
    }
}

TEST (PreferenciasHostiles, UnEnteroDeVeinteCifrasSeLeeComoElNumeroQueEs)
{
    // {"intensidad": 55555555555555555555} overflowed JUCE's 64-bit integer (undefined behaviour); it is
    // valid JSON, so it now reads as the double it spells, clamped like any value above 100, and is kept
    // as it was by a rewrite of another key.
    Usuario u;
    ponerArchivo (hostil ("juce-ub-varios/preferencias_entero_largo.json"));
    EXPECT_EQ (modoGuardado(), "estudio");
    EXPECT_DOUBLE_EQ (valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 50.0), 100.0);
    EXPECT_EQ (static_cast<double> (leerPreferencias()["intensidad"]), 55555555555555555555.0);
    guardarPreferencia ("modo", "natural");
    EXPECT_EQ (static_cast<double> (leerPreferencias()["intensidad"]), 55555555555555555555.0);
    EXPECT_EQ (modoGuardado(), "natural");
}

TEST (PreferenciasHostiles, LosValoresQueNoSeConocenNoCambianAlGuardar)
{
    // Read-modify-write of a file holding numbers the program does not use: JUCE's reader counted zeros
    // after the point toward its 18 digits and its writer kept 15 or 16, so they drifted with every save.
    Usuario u;
    archivoPreferencias().getParentDirectory().createDirectory();
    const char* const numeros[] = { "0.000000000000000000001", "0.00012345678901234567", "1.2345678901234567e-6",
                                    "0.30000000000000004", "123456.78901234567", "6.02214076e23", "-1.7976931348623157e308" };
    juce::String texto = "{\"otros\": [";
    for (const auto* n : numeros)
        texto << n << (n == numeros[std::size (numeros) - 1] ? "" : ", ");
    texto << "]}";
    ASSERT_TRUE (archivoPreferencias().replaceWithText (texto));

    for (int guardado = 1; guardado <= 5; ++guardado)
        guardarPreferencia ("intensidad", 10.0 * guardado);
    const auto leidas = leerPreferencias();
    const auto* otros = leidas["otros"].getArray();
    ASSERT_NE (otros, nullptr);
    ASSERT_EQ (otros->size(), (int) std::size (numeros));
    for (int i = 0; i < otros->size(); ++i)
    {
        SCOPED_TRACE (numeros[i]);
        EXPECT_EQ (static_cast<double> ((*otros)[i]), std::strtod (numeros[i], nullptr));
    }
    EXPECT_DOUBLE_EQ (valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 50.0), 50.0);
}

TEST (PreferenciasHostiles, CaracteresFueraDelPlanoBasicoSobrevivenALasEscrituras)
{
    struct Caso { const char* nombre; const char* archivo; const char* clave; const char* valor; int claves; };
    const Caso casos[] = {
        { "valor con emoji tal cual", "preferencias-clave-perdida/valor_con_emoji.json", "carpeta",
          "/home/ana/M\xc3\xba" "sica \xf0\x9f\x8e\xb5", 3 },
        { "valor con emoji escapado", "preferencias-clave-perdida/despues_de_1_guardado.json", "carpeta",
          "/home/ana/M\xc3\xba" "sica \xf0\x9f\x8e\xb5", 4 },
        { "valor con emoji tras dos guardados", "preferencias-clave-perdida/despues_de_2_guardados.json", "carpeta",
          "/home/ana/M\xc3\xba" "sica \xf0\x9f\x8e\xb5", 4 },
        // A key with U+104144 (and a DEL) in it, then text JUCE's parser leaves unread after the object.
        { "clave fuera del plano basico", "preferencias-clave-perdida/estudio.json", "a\x7f{{{{\xf4\x84\x85\x84 ,", nullptr, 3 },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Usuario u;
        ponerArchivo (hostil (c.archivo));
        const auto clave = u8 (c.clave);

        auto comprobar = [&] (const char* cuando)
        {
            SCOPED_TRACE (cuando);
            const auto p = leerPreferencias();
            ASSERT_TRUE (p.getDynamicObject()->hasProperty (clave));
            if (c.valor != nullptr)
            {
                EXPECT_EQ (p[juce::Identifier (clave)].toString(), u8 (c.valor));
            }
        };

        comprobar ("leido");
        guardarPreferencia ("modo", "natural");
        comprobar ("tras un guardado");
        const auto tras1 = archivoPreferencias().loadFileAsString();
        guardarPreferencia ("fondo", 10);
        guardarPreferencia ("fondo", 12);
        comprobar ("tras tres guardados");
        EXPECT_TRUE (archivoPreferencias().loadFileAsString().startsWith (tras1.upToLastOccurrenceOf ("\r\n}", false, false)));
        EXPECT_EQ (leerPreferencias().getDynamicObject()->getProperties().size(), c.claves);
        EXPECT_EQ (modoGuardado(), "natural");
    }
}
