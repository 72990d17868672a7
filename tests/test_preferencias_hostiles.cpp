// Preference files as the fuzzing campaign left them: none may stop the program, each reads as the
// defaults or as what it holds, and what it holds survives the program's rewrites.
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

namespace
{
    juce::File hostil (const char* relativo)    { return carpetaDePruebas().getChildFile ("hostiles").getChildFile (relativo); }
    juce::String u8 (const char* t)              { return juce::String::fromUTF8 (t); }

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
        { "entero de 25 cifras", "juce-ub-varios/preferencias_entero_largo.json" },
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
