// JSON from outside goes through a pre-scan before JUCE's parser: too big, too deep, not UTF-8 or with
// numbers JUCE cannot read is refused; escaped surrogate pairs become the character they stand for.
#include "ajustes/JsonAcotado.h"
#include "tests/Entorno.h"
#include "tests/NumerosJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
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
        // Longer integers reach JUCE as the double they are, not as digits that overflow its int64.
        { "entero de 19 cifras", R"({"a": 9999999999999999999})", true },
        { "ceros delante: no es JSON", R"({"a": 0000000000000000000000001})", false },
        { "entero largo antes de decimales", R"({"a": 99999999999999999999.5})", true },
        { "entero_largo de preferencias", bytesDe ("juce-ub-varios/preferencias_entero_largo.json"), true },
        { "1e308", R"({"a": 1e308})", true },
        { "-1e300", R"({"a": -1e300})", true },
        { "1e309", R"({"a": 1e309})", false },
        { "exponente enorme", R"({"sr": 4.8e1222222222})", false },
        { "exponente muy negativo", R"({"a": 1e-400})", false },
        { "subnormal", R"({"a": 5e-324})", false },
        { "el menor normal", R"({"a": 2.2250738585072014e-308})", true },
        // JSON's grammar exactly: JUCE took the character after a '-' for a digit ("-%" read as 11).
        { "menos y un signo", R"({"fondo": -%})", false },
        { "menos y una exclamacion", R"({"fondo": -!})", false },
        { "menos y un espacio", R"({"fondo": - 5})", false },
        { "menos solo", R"([-])", false },
        { "menos cero", R"([-0])", true },
        { "mas delante", R"([+5])", false },
        { "punto delante", R"([.5])", false },
        { "punto sin cifras detras", R"([5.])", false },
        { "exponente sin cifras", R"([1e])", false },
        { "exponente con signo sin cifras", R"([1e+])", false },
        { "cero y cifras", R"([01])", false },
        { "menos cero y cifras", R"([-01.5])", false },
        { "desborde.json", bytesDe ("json-menos-sin-cifra/desborde.json"), false },
        { "crash-a5ab2a43.json", bytesDe ("json-menos-sin-cifra/crash-a5ab2a43.json"), false },
        { "0e400", bytesDe ("json-exponente-inf/crash-119d69b4.json"), true },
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

TEST (JsonAcotado, CadaNumeroEsElQueDiceElTexto)
{
    // JUCE's reader took "0e400" for an infinity ({"fondo": 0e400} read as fondo 100), counted zeros after
    // the point toward its 18 digits (values drifted, 21 zeros then a digit read as 0).
    const char* const numeros[] = {
        "0e400", "-0e400", "0.001e310", "0.000000000000000000001", "0.0000000000000000000001234567890123456789",
        "0.99909989689680027899e-3", "1.7976931348623157e308", "-1.7976931348623157e308", "2.2250738585072014e-308",
        "123456789012345678901234567890", "0.1", "0.30000000000000004", "1e-5", "37", "-0", "-0.0", "100.000000000000000000001",
        "4.9406564584124654e-300", "9007199254740993", "999999999999999999", "1E+2", "6.5e-308",
    };
    for (const auto* n : numeros)
    {
        SCOPED_TRACE (n);
        double esperado = 0.0;
        ASSERT_TRUE (numeros_json::valor (n, esperado));
        const auto v = json_acotado::analizar (std::string ("[") + n + "]");
        ASSERT_TRUE (v.isArray());
        ASSERT_EQ (v.size(), 1);
        EXPECT_TRUE (numeros_json::mismo (static_cast<double> (v[0]), esperado)) << static_cast<double> (v[0]);
    }

    // The campaign's files: where the pre-scan accepts them, every number read is the one the text spells.
    for (const char* archivo : { "json-reescritura-deriva/crash-184b6829.json", "json-reescritura-deriva/crash-6e10ccc6.json",
                                 "json-reescritura-deriva/crash-a47695ca.json", "json-exponente-inf/crash-119d69b4.json" })
    {
        SCOPED_TRACE (archivo);
        const auto bytes = bytesDe (archivo);
        ASSERT_FALSE (bytes.empty());
        const auto v = json_acotado::analizar (bytes);
        if (v.isVoid())
            continue;
        const auto tokens = numeros_json::delTexto (bytes);
        const auto leidos = numeros_json::delValor (v);
        ASSERT_EQ (tokens.size(), leidos.size());
        for (size_t i = 0; i < tokens.size(); ++i)
        {
            double esperado = 0.0;
            ASSERT_TRUE (numeros_json::valor (tokens[i], esperado)) << tokens[i];
            EXPECT_TRUE (numeros_json::mismo (leidos[i], esperado)) << tokens[i] << " " << leidos[i];
        }
    }
}

TEST (JsonAcotado, EscritoYLeidoEsElMismoValor)
{
    // Doubles of every magnitude, written by the writer and read back through the pre-scan, many times
    // over: each the same double. JUCE's own writer spells them with 15 or 16 digits.
    std::mt19937_64 azar (21);
    juce::Array<juce::var> lista;
    for (int i = 0; i < 4000; ++i)
    {
        double d = 0.0;
        do
        {
            const auto bits = azar();
            std::memcpy (&d, &bits, sizeof (d));
        } while (! std::isfinite (d) || (d != 0.0 && std::abs (d) < std::numeric_limits<double>::min()));
        lista.add (i % 3 == 0 ? juce::var (d) : juce::var (std::ldexp (static_cast<double> (azar() >> 11), -(int) (azar() % 80))));
    }
    lista.add (0.1);
    lista.add (1.0 / 3.0);
    lista.add (37.0);
    lista.add (-0.0);
    lista.add (juce::var (juce::int64 { 1 } << 62));
    juce::var objeto (new juce::DynamicObject());
    objeto.getDynamicObject()->setProperty ("valores", lista);
    objeto.getDynamicObject()->setProperty ("texto", u8 ("M\xc3\xbasica \xf0\x9f\x8e\xb5 \"comillas\"\n"));

    auto v = objeto;
    for (int vuelta = 0; vuelta < 3; ++vuelta)
    {
        const auto texto = json_acotado::escribir (v).toStdString();
        v = json_acotado::analizar (texto);
        ASSERT_TRUE (v.isObject()) << texto.substr (0, 200);
    }
    const auto* leida = v["valores"].getArray();
    ASSERT_NE (leida, nullptr);
    ASSERT_EQ (leida->size(), lista.size());
    for (int i = 0; i < lista.size(); ++i)
    {
        const double a = static_cast<double> (lista[i]), b = static_cast<double> ((*leida)[i]);
        ASSERT_EQ (std::memcmp (&a, &b, sizeof (double)), 0) << i << ": " << a << " " << b;
        EXPECT_EQ (lista[i].isDouble(), (*leida)[i].isDouble()) << i;
    }
    EXPECT_EQ (v["texto"].toString(), objeto["texto"].toString());

    // Laid out as JUCE's writer lays it out, so an existing file keeps its look.
    juce::var sencillo (new juce::DynamicObject());
    sencillo.getDynamicObject()->setProperty ("modo", "natural");
    sencillo.getDynamicObject()->setProperty ("intensidad", 70);
    sencillo.getDynamicObject()->setProperty ("lista", juce::Array<juce::var> { 1, "a" });
    sencillo.getDynamicObject()->setProperty ("vacia", juce::Array<juce::var>());
    EXPECT_EQ (json_acotado::escribir (sencillo), juce::JSON::toString (sencillo, false));
    EXPECT_EQ (json_acotado::escribir (juce::var (std::numeric_limits<double>::quiet_NaN())), "null");
}

TEST (JsonAcotado, NumeroDeUnValor)
{
    struct Caso { const char* nombre; juce::var valor; double esperado; };
    const Caso casos[] = {
        { "entero", 48000, 48000 },
        { "double", 44100.5, 44100.5 },
        { "verdadero", true, 1 },
        { "nada", juce::var(), 0 },
        { "texto numerico", "48000", 48000 },
        { "texto con espacios y signo", "  +12.5 dB", 12.5 },
        { "texto negativo", "-3", -3 },
        { "texto sin numero", "abc", 0 },
        { "exponente muy negativo en un texto", "1e-99999999999", 0 },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto n = json_acotado::numero (c.valor);
        ASSERT_TRUE (n.has_value());
        EXPECT_EQ (*n, c.esperado);
    }

    // What is not a finite number is no number (it used to come back as NaN or an infinity).
    struct NoNumero { const char* nombre; juce::var valor; };
    const NoNumero ninguno[] = {
        { "texto nan", "nan" },
        { "texto -nan", "-nan" },
        { "texto inf", "inf" },
        { "texto infinity", "  +Infinity" },
        { "exponente enorme en un texto", "4.8e1222222222" },
        { "negativo enorme en un texto", "-1e999" },
        { "double nan", std::numeric_limits<double>::quiet_NaN() },
        { "double infinito", -std::numeric_limits<double>::infinity() },
    };
    for (const auto& c : ninguno)
    {
        SCOPED_TRACE (c.nombre);
        EXPECT_FALSE (json_acotado::numero (c.valor).has_value());
    }

    EXPECT_FALSE (json_acotado::numero (juce::var (juce::Array<juce::var> { 1, 2 })).has_value());
    EXPECT_FALSE (json_acotado::numero (juce::var (new juce::DynamicObject())).has_value());
}
