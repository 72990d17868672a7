// Stem manifests an engine could write: numbers out of range or beyond a double, deep nesting. Each set
// is refused before any stem is opened; none may reach a WAV header or the audio device.
#include "pistas/ValoresManifiesto.h"
#include "tests/Entorno.h"
#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

namespace
{
    // Counts the non-null readers, so 0 means that no stem is open. It dereferences p.mezclador
    // without a check, so the tests rely on the mixer existing even after cargar has returned
    // false.
    int lectoresAbiertos (const Previa& p)
    {
        int n = 0;
        for (const auto& l : p.mezclador->lectores)
            n += l != nullptr ? 1 : 0;
        return n;
    }

    // The fuzzer's inputs are a manifest, a NUL, "VELORA", a NUL and one stem file used for every stem.
    bool separarEntradaFuzz (const juce::File& entrada, juce::String& manifiesto, juce::MemoryBlock& pista)
    {
        juce::MemoryBlock m;
        entrada.loadFileAsData (m);
        // The explicit length keeps NUL bytes inside the string; built from the pointer alone it
        // would end at the first NUL and the separator could not be found.
        const std::string bytes (static_cast<const char*> (m.getData()), m.getSize());
        // The length 8 counts NUL, six letters and NUL. Without it the literal would end at its
        // leading NUL, giving an empty separator that matches at position 0.
        const std::string separador ("\0VELORA\0", 8);
        const auto donde = bytes.find (separador);
        // Without a separator both output arguments stay as the caller passed them.
        if (donde == std::string::npos)
            return false;
        manifiesto = juce::String::fromUTF8 (bytes.data(), static_cast<int> (donde));
        // What follows the first separator is the stem, byte for byte. With a 20-byte manifest,
        // donde is 20 and the stem starts at byte 28; a later separator would stay part of the
        // stem.
        pista.replaceAll (bytes.data() + donde + separador.size(), bytes.size() - donde - separador.size());
        return true;
    }
}

TEST (ManifiestoHostil, ValoresDelManifiesto)
{
    // sr and muestras are compared just for accepted rows; the zeros in refused rows are fillers.
    struct Caso { const char* nombre; const char* json; bool aceptado; double sr; juce::int64 muestras; };
    // Both ends of the rate range, 8000 and 384000, are accepted and their outer neighbours
    // refused. A fractional count is cut down, 300.9 to 300, while 0.5 is refused. 2^50 + 1 still
    // fits a double exactly, so its refusal tests the limit and not rounding.
    const Caso casos[] = {
        { "corriente", R"({"sr": 48000, "muestras": 300})", true, 48000, 300 },
        { "sr minima", R"({"sr": 8000, "muestras": 1})", true, 8000, 1 },
        { "sr maxima", R"({"sr": 384000, "muestras": 1})", true, 384000, 1 },
        { "sr por debajo", R"({"sr": 7999, "muestras": 300})", false, 0, 0 },
        { "sr por encima", R"({"sr": 384001, "muestras": 300})", false, 0, 0 },
        { "sr 1e300", R"({"sr": 1e300, "muestras": 300})", false, 0, 0 },
        { "sr en texto enorme", R"({"sr": "1e99999999999", "muestras": 300})", false, 0, 0 },
        { "sr nan en texto", R"({"sr": "nan", "muestras": 300})", false, 0, 0 },
        { "sr como lista", R"({"sr": [48000], "muestras": 300})", false, 0, 0 },
        { "muestras 1e300", R"({"sr": 48000, "muestras": 1e300})", false, 0, 0 },
        { "muestras -1e300", R"({"sr": 48000, "muestras": -1e300})", false, 0, 0 },
        { "muestras medio", R"({"sr": 48000, "muestras": 0.5})", false, 0, 0 },
        { "muestras con decimales", R"({"sr": 48000, "muestras": 300.9})", true, 48000, 300 },
        { "muestras 2^50", R"({"sr": 48000, "muestras": 1125899906842624})", true, 48000, 1125899906842624 },
        { "muestras por encima de 2^50", R"({"sr": 48000, "muestras": 1125899906842625})", false, 0, 0 },
        { "muestras en texto", R"({"sr": "44100", "muestras": "300"})", true, 44100, 300 },
        { "sin muestras", R"({"sr": 48000})", false, 0, 0 },
        { "no es un objeto", R"([48000, 300])", false, 0, 0 },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto v = leerValoresManifiesto (juce::JSON::parse (c.json));
        // A wrong verdict ends the test here; a rightly refused row has no value, hence the check
        // before v is dereferenced.
        ASSERT_EQ (v.has_value(), c.aceptado);
        if (v)
        {
            EXPECT_EQ (v->frecuencia, c.sr);
            EXPECT_EQ (v->muestras, c.muestras);
        }
    }
}

TEST (ManifiestoHostil, CarpetasDeLaCampanaDeFuzzing)
{
    struct Caso { const char* nombre; const char* carpeta; };
    const Caso casos[] = {
        { "sr 1e300", "previa-sr-enorme/carpeta" },
        { "pistas.json anidado", "preferencias-anidado/carpeta" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // A new Previa for each folder, so a reader left by an earlier case cannot affect the
        // count.
        Previa previa;
        EXPECT_FALSE (previa.cargar (hostil (c.carpeta)));
        EXPECT_EQ (lectoresAbiertos (previa), 0) << "refused before any stem is opened";
    }

    // The same stems with a sound manifest load: only the manifest was at fault.
    Usuario u;
    // Works on a copy because the next step replaces the manifest, and the kept hostile folder
    // must stay hostile for later runs.
    const auto copia = u.archivo ("sana");
    ASSERT_TRUE (hostil ("previa-sr-enorme/carpeta").copyDirectoryTo (copia));
    fixturas::escribirManifiesto (copia, R"({"sr": 48000, "muestras": 300, "pistas": ["original", "natural"]})");
    Previa previa;
    EXPECT_TRUE (previa.cargar (copia));
}

TEST (ManifiestoHostil, EntradasDelFuzzerDeLaPrevia)
{
    const char* entradas[] = { "juce-ub-varios/previa_json_entero_largo", "juce-ub-varios/previa_json_exponente_largo",
                               "juce-ub-varios/previa_muestras_1e300", "juce-ub-varios/previa_muestras_menos1e300" };

    for (const auto* entrada : entradas)
    {
        SCOPED_TRACE (entrada);
        juce::String manifiesto;
        juce::MemoryBlock pista;
        // Stops the test if an entry has lost its separator; otherwise an empty manifest could be
        // refused and pass for the expected result.
        ASSERT_TRUE (separarEntradaFuzz (hostil (entrada), manifiesto, pista));

        Usuario u;
        const auto carpeta = u.archivo ("pistas");
        fixturas::escribirManifiesto (carpeta, manifiesto);
        // The same bytes go under four stem names, so the absence of one of these files cannot be
        // what causes the refusal.
        for (auto* nombre : { "original", "natural", "estudio", "estudio_fase" })
            carpeta.getChildFile (juce::String (nombre) + ".wav").replaceWithData (pista.getData(), pista.getSize());

        Previa previa;
        EXPECT_FALSE (previa.cargar (carpeta));
        EXPECT_EQ (lectoresAbiertos (previa), 0);
    }
}
