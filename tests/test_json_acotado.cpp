// JSON from outside goes through a pre-scan before JUCE's parser: too big, too deep, not UTF-8 or with
// numbers JUCE cannot read is refused; escaped surrogate pairs become the character they stand for.
#include "ajustes/JsonAcotado.h"
#include "tests/Entorno.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    std::string anidado (int niveles, const char* abre = "[", const char* cierra = "]")
    {
        std::string s;
        for (int i = 0; i < niveles; ++i)
            s += abre;
        for (int i = 0; i < niveles; ++i)
            s += cierra;
        return s;
    }

    std::string bytesDe (const char* relativo)
    {
        juce::MemoryBlock m;
        carpetaDePruebas().getChildFile ("hostiles").getChildFile (relativo).loadFileAsData (m);
        return { static_cast<const char*> (m.getData()), m.getSize() };
    }

    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }
}

TEST (JsonAcotado, TablaDeEntradas)
{
    struct Caso { const char* nombre; std::string json; bool aceptado; };
    const std::string grande = "{\"x\": \"" + std::string (json_acotado::maximoBytes, 'a') + "\"}";
    const Caso casos[] = {
        { "objeto simple", R"({"sr": 48000, "pistas": ["original"]})", true },
        { "64 niveles", anidado (64), true },
        { "65 niveles", anidado (65), false },
        { "65 niveles de objetos", "{\"a\":" + anidado (64, "[", "]") + "}", false },
        { "anidado_10000.json", bytesDe ("preferencias-anidado/anidado_10000.json"), false },
        { "anidado_100000.json", bytesDe ("preferencias-anidado/anidado_100000.json"), false },
        { "pistas.json anidado", bytesDe ("preferencias-anidado/carpeta/pistas.json"), false },
        { "corchetes dentro de un texto", "{\"a\": \"" + anidado (200) + "\"}", true },
        { "mas de 1 MiB", grande, false },
        { "no es UTF-8", "{\"modo\": \"caf\xe9\"}", false },
        { "nulo en medio", std::string ("{\"a\": 1}\0", 9), false },
        { "marca de orden de bytes", "\xef\xbb\xbf{\"a\": 1}", true },
        { "entero de 18 cifras", R"({"a": 999999999999999999})", true },
        { "entero de 19 cifras", R"({"a": 9999999999999999999})", false },
        { "ceros delante no cuentan", R"({"a": 0000000000000000000000001})", true },
        { "entero largo antes de decimales", R"({"a": 99999999999999999999.5})", false },
        { "entero_largo de preferencias", bytesDe ("juce-ub-varios/preferencias_entero_largo.json"), false },
        { "1e308", R"({"a": 1e308})", true },
        { "-1e300", R"({"a": -1e300})", true },
        { "1e309", R"({"a": 1e309})", false },
        { "exponente enorme", R"({"sr": 4.8e1222222222})", false },
        { "exponente muy negativo", R"({"a": 1e-400})", false },
        { "cifras en un texto", R"({"a": "99999999999999999999999e99999999"})", true },
        { "comillas simples como JUCE", "{'a': 'b'}", true },
        { "texto sin cerrar", "{\"a\": \"\\", true },   // JUCE's parser refuses it by itself
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        EXPECT_EQ (json_acotado::preparar (c.json).has_value(), c.aceptado);
        if (! c.aceptado)
        {
            EXPECT_TRUE (json_acotado::analizar (c.json).isVoid());
        }
    }
}

// JUCE's parser turns each escaped half of a pair into a character of its own: a key outside the Basic
// Multilingual Plane would come back as a different key after one rewrite.
TEST (JsonAcotado, ParesSustitutosSeUnen)
{
    struct Caso { const char* nombre; const char* json; const char* valor; };
    const Caso casos[] = {
        { "par escapado", R"({"k": "M\u00fasica \ud83c\udfb5"})", "M\xc3\xba" "sica \xf0\x9f\x8e\xb5" },
        { "par en mayusculas", R"({"k": "\uD83D\uDE00"})", "\xf0\x9f\x98\x80" },
        { "caracter tal cual", "{\"k\": \"\xf0\x9f\x8e\xb5\"}", "\xf0\x9f\x8e\xb5" },
        { "mitad alta sola", R"({"k": "a\ud83cb"})", "a\xef\xbf\xbd" "b" },
        { "mitad baja sola", R"({"k": "\udfb5"})", "\xef\xbf\xbd" },
        { "dos altas", R"({"k": "\ud83c\ud83c\udfb5"})", "\xef\xbf\xbd\xf0\x9f\x8e\xb5" },
        { "barra escapada", R"({"k": "\\ud83c"})", "\\ud83c" },
        { "comillas escapadas", R"({"k": "\"[[[\""})", "\"[[[\"" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto v = json_acotado::analizar (c.json);
        ASSERT_TRUE (v.isObject());
        EXPECT_EQ (v["k"].toString(), u8 (c.valor));

        // Written by JUCE (as escapes) and read again: the same text.
        const auto escrito = juce::JSON::toString (v, false).toStdString();
        EXPECT_EQ (json_acotado::analizar (escrito)["k"].toString(), u8 (c.valor)) << escrito;
    }

    // A key outside the Basic Multilingual Plane is still the same key after a rewrite.
    const auto clave = u8 ("clave \xf4\x84\x85\x84");
    juce::var objeto (new juce::DynamicObject());
    objeto.getDynamicObject()->setProperty (clave, 7);
    const auto otraVez = json_acotado::analizar (juce::JSON::toString (objeto, false).toStdString());
    ASSERT_TRUE (otraVez.isObject());
    EXPECT_TRUE (otraVez.getDynamicObject()->hasProperty (clave));
}

TEST (JsonAcotado, NumeroDeUnValor)
{
    struct Caso { const char* nombre; juce::var valor; double esperado; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Caso casos[] = {
        { "entero", 48000, 48000 },
        { "double", 44100.5, 44100.5 },
        { "verdadero", true, 1 },
        { "nada", juce::var(), 0 },
        { "texto numerico", "48000", 48000 },
        { "texto con espacios y signo", "  +12.5 dB", 12.5 },
        { "texto negativo", "-3", -3 },
        { "texto sin numero", "abc", 0 },
        { "texto nan", "nan", nan },
        { "exponente enorme en un texto", "4.8e1222222222", inf },
        { "exponente muy negativo en un texto", "1e-99999999999", 0 },
        { "negativo enorme en un texto", "-1e999", -inf },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto n = json_acotado::numero (c.valor);
        ASSERT_TRUE (n.has_value());
        if (std::isnan (c.esperado))
            EXPECT_TRUE (std::isnan (*n));
        else
            EXPECT_EQ (*n, c.esperado);
    }

    EXPECT_FALSE (json_acotado::numero (juce::var (juce::Array<juce::var> { 1, 2 })).has_value());
    EXPECT_FALSE (json_acotado::numero (juce::var (new juce::DynamicObject())).has_value());
}
