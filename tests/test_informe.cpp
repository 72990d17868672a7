/*
 * Checks the report the engine prints for a clip, from the protocol line that carries it to the
 * text shown to the user. One complete report serves as the base: conCambio swaps a single value
 * in it, leerInforme either yields a whole InformeClip or nothing, and textoInforme turns the
 * result into one line in English or Spanish. The broken reports are mostly that base with one
 * defect, so the first test, which accepts the base, gives the rejections their meaning. The last
 * test sets the limits of the small JSON reader on its own.
 */
#include "motor/Informe.h"
#include "motor/JsonPlano.h"
#include "motor/Protocolo.h"

#include <gtest/gtest.h>

namespace
{
    juce::String u8 (const char* t)     { return juce::String::fromUTF8 (t); }

    // A report as the engine prints it for an enhanced clip.
    const char* completo = R"({"version": 1, "modo": "estudio", "limpiador": "rapido",
        "ruido_pausas_db": [-41.2, -78.4], "habla_db": [-27.3, -16.2], "snr_db": [13.9, 62.2],
        "sonoridad_lufs": -16.04, "sonoridad_habla_lufs": -16.0, "pico_dbtp": -1.02,
        "objetivo_lufs": -16, "objetivo_alcanzado": true, "limitador_db": 3.5,
        "natural_fraccion": 0.04, "mezcla": null})";

    juce::String conCambio (const char* clave, const char* valor)
    {
        // Replaces the value of `clave` in the complete report (each key appears once, before a comma or
        // the end).
        const juce::String t (completo);
        // The key is searched with its quotes and colon, so "sonoridad_lufs" cannot match inside
        // "sonoridad_habla_lufs".
        const auto inicio = t.indexOf (juce::String ("\"") + clave + "\":");
        EXPECT_GE (inicio, 0) << clave;
        const auto desde = t.indexOf (inicio, ":") + 1;
        int fin = desde, nivel = 0;
        // Finds where the value ends. nivel counts the brackets open inside it, so the comma in
        // [-41.2, -78.4] does not end the pair; a comma at level 0 does. A closing brace at level
        // 0 is the report's own and ends the last value, "mezcla". Brackets or commas inside
        // strings are not told apart, which holds as long as the complete report has none there.
        for (; fin < t.length(); ++fin)
        {
            const auto c = t[fin];
            if (c == '[' || c == '{') ++nivel;
            if (c == ']' || c == '}') { if (nivel == 0) break; --nivel; }
            if (c == ',' && nivel == 0) break;
        }
        return t.substring (0, desde) + " " + valor + t.substring (fin);
    }

    // Lets the tests below pass a juce::String; an empty optional means the report was refused.
    std::optional<InformeClip> leer (const juce::String& t)    { return leerInforme (t.toStdString()); }
}

TEST (Informe, UnInformeCompleto)
{
    const auto i = leerInforme (completo);
    ASSERT_TRUE (i);
    EXPECT_EQ (i->modo, "estudio");
    EXPECT_EQ (i->limpiador, "rapido");
    // In these checks the fallback given to value_or differs from the expected figure, so a
    // missing value fails instead of passing by chance.
    EXPECT_DOUBLE_EQ (i->ruidoAntes.value_or (0), -41.2);
    EXPECT_DOUBLE_EQ (i->ruidoDespues.value_or (0), -78.4);
    EXPECT_DOUBLE_EQ (i->hablaDespues.value_or (0), -16.2);
    EXPECT_DOUBLE_EQ (i->snrAntes.value_or (0), 13.9);
    EXPECT_DOUBLE_EQ (i->sonoridad.value_or (0), -16.04);
    EXPECT_DOUBLE_EQ (i->pico.value_or (0), -1.02);
    EXPECT_DOUBLE_EQ (i->objetivo.value_or (0), -16.0);
    EXPECT_EQ (i->objetivoAlcanzado, std::optional<bool> (true));
    EXPECT_DOUBLE_EQ (i->limitador.value_or (-1), 3.5);
    EXPECT_DOUBLE_EQ (i->naturalFraccion.value_or (-1), 0.04);
    EXPECT_FALSE (i->conMezcla);

    // Levels in dB are rounded to whole numbers, while loudness and peak keep one decimal: -41.2
    // shows as 41 after the minus sign, -1.02 as 1.0. The bytes are UTF-8 for the minus sign, the
    // arrow and the middle dot. The literals are split before a digit because a \x escape takes in
    // every hexadecimal digit that follows it.
    EXPECT_EQ (textoInforme (*i, false),
               u8 ("noise \xe2\x88\x92" "41 \xe2\x86\x92 \xe2\x88\x92" "78 dB \xc2\xb7 speech \xe2\x88\x92" "27 \xe2\x86\x92 "
                   "\xe2\x88\x92" "16 dB \xc2\xb7 \xe2\x88\x92" "16.0 LUFS \xc2\xb7 \xe2\x88\x92" "1.0 dBTP"));
    // Spanish changes the words and also the decimal point, which becomes a comma: 16,0.
    EXPECT_EQ (textoInforme (*i, true),
               u8 ("ruido \xe2\x88\x92" "41 \xe2\x86\x92 \xe2\x88\x92" "78 dB \xc2\xb7 voz \xe2\x88\x92" "27 \xe2\x86\x92 "
                   "\xe2\x88\x92" "16 dB \xc2\xb7 \xe2\x88\x92" "16,0 LUFS \xc2\xb7 \xe2\x88\x92" "1,0 dBTP"));
}

TEST (Informe, LoQueNoSeMidioNoSeMuestra)
{
    // A silent clip: nothing measurable but the peak.
    const auto silencio = leerInforme (R"({"version": 1, "modo": "natural", "ruido_pausas_db": [null, null],
        "habla_db": null, "snr_db": [null, null], "sonoridad_lufs": null, "pico_dbtp": -120.5,
        "objetivo_lufs": null, "objetivo_alcanzado": null})");
    // Keys such as "limpiador" and "mezcla" are absent here and the report is still accepted. A
    // pair may also be a plain null, as "habla_db" is, in place of [null, null].
    ASSERT_TRUE (silencio);
    EXPECT_FALSE (silencio->ruidoAntes || silencio->hablaAntes || silencio->sonoridad || silencio->objetivo);
    EXPECT_EQ (textoInforme (*silencio, false), u8 ("\xe2\x88\x92" "120.5 dBTP"));

    // A quiet clip whose target the engine's gain limit could not reach says so.
    const auto corto = leer (conCambio ("objetivo_alcanzado", "false"));
    ASSERT_TRUE (corto);
    // The remark about the target appears only because the flag is false: the complete report,
    // where it is true, ends at the peak.
    EXPECT_TRUE (textoInforme (*corto, false).endsWith (u8 ("\xc2\xb7 target \xe2\x88\x92" "16 LUFS not reached")));
    EXPECT_TRUE (textoInforme (*corto, true).endsWith (u8 ("\xc2\xb7 objetivo \xe2\x88\x92" "16 LUFS no alcanzado")));

    // No pause found: the noise figure is left out, the others stay.
    const auto sinPausas = leer (conCambio ("ruido_pausas_db", "[null, -80]"));
    ASSERT_TRUE (sinPausas);
    // One missing half is enough to drop the whole noise figure: the -80 measured afterwards is
    // not shown alone.
    EXPECT_TRUE (textoInforme (*sinPausas, false).startsWith ("speech ")) << textoInforme (*sinPausas, false);

    // Rounding never shows a negative zero.
    const auto cero = leer (conCambio ("pico_dbtp", "-0.04"));
    ASSERT_TRUE (cero);
    // At one decimal -0.04 would print as -0.0, so the sign has to go with the rounding.
    EXPECT_TRUE (textoInforme (*cero, false).endsWith (u8 ("\xc2\xb7 0.0 dBTP"))) << textoInforme (*cero, false);

    const auto mezcla = leer (conCambio ("mezcla", R"({"intensidad": 70, "fondo": 20.5})"));
    ASSERT_TRUE (mezcla);
    // conMezcla tells a report with a mix from one where "mezcla" is null; intensidad and fondo
    // come from the nested object.
    EXPECT_TRUE (mezcla->conMezcla);
    EXPECT_DOUBLE_EQ (mezcla->intensidad.value_or (0), 70.0);
    EXPECT_DOUBLE_EQ (mezcla->fondo.value_or (0), 20.5);
}

TEST (Informe, LosInformesRotosNoSeMuestran)
{
    struct Caso { const char* nombre; juce::String json; };
    // Each row has to be refused whole, with no partial report left over. Some are valid JSON and
    // fail on meaning, such as a peak of 900 or a target of -18. Others test the strictness of the
    // reader: 1e400 is well formed but exceeds what a double can hold, the long number fails for
    // its length, and the escaped mode is refused although it would decode to "estudio". The last
    // row adds only 5000 blanks to a good report.
    const Caso casos[] = {
        { "vacio", "" },
        { "no es un objeto", "[1, 2]" },
        { "sin version", juce::String (completo).replace ("\"version\": 1,", "") },
        { "version 2", conCambio ("version", "2") },
        { "version en texto", conCambio ("version", "\"1\"") },
        { "clave desconocida", juce::String (completo).replace ("\"mezcla\": null", "\"mezcla\": null, \"otra\": 1") },
        { "clave repetida", juce::String (completo).replace ("\"mezcla\": null", "\"mezcla\": null, \"pico_dbtp\": -1") },
        { "NaN", conCambio ("sonoridad_lufs", "NaN") },
        { "Infinity", conCambio ("pico_dbtp", "Infinity") },
        { "desborda a infinito", conCambio ("pico_dbtp", "1e400") },
        { "numero largo", conCambio ("pico_dbtp", "-1.00000000000000000000000000000000000000001") },
        { "numero con mas", conCambio ("pico_dbtp", "+1") },
        { "numero hexadecimal", conCambio ("pico_dbtp", "0x10") },
        { "cero a la izquierda", conCambio ("pico_dbtp", "-01") },
        { "punto sin decimales", conCambio ("pico_dbtp", "-1.") },
        { "pico absurdo", conCambio ("pico_dbtp", "900") },
        { "nivel bajo cero absoluto", conCambio ("habla_db", "[-27, -300]") },
        { "limitador negativo", conCambio ("limitador_db", "-0.5") },
        { "fraccion sobre 1", conCambio ("natural_fraccion", "1.5") },
        { "objetivo no elegible", conCambio ("objetivo_lufs", "-18") },
        { "objetivo en texto", conCambio ("objetivo_lufs", "\"-16\"") },
        { "alcanzado en numero", conCambio ("objetivo_alcanzado", "1") },
        { "par de tres", conCambio ("habla_db", "[-27, -16, -3]") },
        { "par de uno", conCambio ("habla_db", "[-27]") },
        { "par con texto", conCambio ("habla_db", "[-27, \"alto\"]") },
        { "modo desconocido", conCambio ("modo", "\"magia\"") },
        { "limpiador desconocido", conCambio ("limpiador", "\"v3\"") },
        { "texto con escape", conCambio ("modo", "\"estudi\\u006f\"") },
        { "mezcla con clave extra", conCambio ("mezcla", R"({"intensidad": 70, "fondo": 20, "x": 1})") },
        { "mezcla fuera de rango", conCambio ("mezcla", R"({"intensidad": 170, "fondo": 20})") },
        { "mezcla en lista", conCambio ("mezcla", "[70, 20]") },
        { "anidado hondo", conCambio ("mezcla", R"({"intensidad": {"a": [1]}, "fondo": 0})") },
        { "basura detras", juce::String (completo) + " x" },
        { "dos objetos", juce::String (completo) + " {}" },
        { "sin cerrar", juce::String (completo).dropLastCharacters (1) },
        { "demasiado largo", juce::String (completo).replace ("\"mezcla\": null",
                                                               "\"mezcla\": null" + juce::String::repeatedString (" ", 5000)) },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        EXPECT_FALSE (leer (c.json)) << c.json;
    }
}

TEST (Informe, ComoJsonYConGanancia)
{
    const auto i = leerInforme (completo);
    ASSERT_TRUE (i);

    // Written out and read back, the report is the same.
    const auto escrito = juce::JSON::toString (informeComoVar (*i), true);
    const auto releido = leerInforme (escrito.toStdString());
    ASSERT_TRUE (releido) << escrito;
    // The shown text covers only some of the fields, so two that it leaves out, the final ratio
    // and the limiter's figure, are compared directly below.
    EXPECT_EQ (textoInforme (*releido, false), textoInforme (*i, false));
    EXPECT_EQ (releido->snrDespues, i->snrDespues);
    EXPECT_EQ (releido->limitador, i->limitador);

    // A result lowered by 6 dB to fit its file: the result's levels move, the clip's and the ratios do not.
    const auto bajado = conGanancia (*i, 0.5);
    // A gain of 0.5 is 20 * log10(0.5) = -6.0206 dB, so the peak goes from -1.02 to about -7.04
    // dBTP.
    EXPECT_NEAR (bajado.pico.value_or (0), -1.02 - 6.0206, 0.001);
    EXPECT_NEAR (bajado.sonoridad.value_or (0), -16.04 - 6.0206, 0.001);
    EXPECT_NEAR (bajado.hablaDespues.value_or (0), -16.2 - 6.0206, 0.001);
    EXPECT_EQ (bajado.hablaAntes, i->hablaAntes);
    // Speech and noise drop by the same amount, so their ratio stays as it was.
    EXPECT_EQ (bajado.snrDespues, i->snrDespues);
    EXPECT_EQ (conGanancia (*i, 1.0).pico, i->pico);
}

TEST (Informe, LineaDelProtocolo)
{
    // The protocol line is the word, a space and the report; interpretarLinea hands over the
    // report in texto, ready for leerInforme.
    const auto l = interpretarLinea (juce::String ("INFORME ") + completo);
    EXPECT_EQ (l.tipo, TipoLinea::informe);
    EXPECT_TRUE (leer (l.texto));
    // A longer word that merely starts with INFORME is not a report line, nor is the bare word
    // with nothing after it.
    EXPECT_EQ (interpretarLinea ("INFORMES {}").tipo, TipoLinea::ninguna);
    EXPECT_EQ (interpretarLinea ("INFORME").tipo, TipoLinea::ninguna);
}

TEST (JsonPlano, LimitesDelLector)
{
    EXPECT_TRUE (json_plano::leer (R"( {"a": [1, -2.5e-3, null, true, false, "x y"]} )"));
    EXPECT_TRUE (json_plano::leer ("{}"));
    EXPECT_TRUE (json_plano::leer ("[]"));
    EXPECT_FALSE (json_plano::leer ("[[[[1]]]]")) << "four levels";
    // Three nested levels are the deepest accepted, as the refusal of four above shows.
    EXPECT_TRUE (json_plano::leer ("[[[1]]]"));
    EXPECT_FALSE (json_plano::leer ("{\"a\": 1,}")) << "trailing comma";
    EXPECT_FALSE (json_plano::leer ("{'a': 1}"));
    EXPECT_FALSE (json_plano::leer ("{\"\xc3\xb1\": 1}")) << "only plain ASCII";
    // Strings are limited to 64 characters: 65 are refused and 64 pass.
    EXPECT_FALSE (json_plano::leer ("\"" + std::string (65, 'a') + "\""));
    EXPECT_TRUE (json_plano::leer ("\"" + std::string (64, 'a') + "\""));

    // Builds a flat list of 33 zeros, valid JSON except for its number of elements.
    std::string muchos = "[";
    for (int i = 0; i < 33; ++i)
        muchos += (i > 0 ? ",0" : "0");
    EXPECT_FALSE (json_plano::leer (muchos + "]")) << "33 elements";
    // The explicit length of 9 keeps the NUL and the brace after it in the string. Without it the
    // text would stop at the NUL and be refused merely for lacking its closing brace.
    EXPECT_FALSE (json_plano::leer (std::string ("{\"a\": 1\0}", 9)));
}
