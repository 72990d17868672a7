/*
 * Turns the engine's JSON report into an InformeClip and back, and makes the short line shown to
 * the user. leerInforme is strict: it parses, refuses unknown keys and other versions, then passes
 * each value through a small checker, and one refusal drops the whole report. A missing or null
 * value is no error and leaves its field empty, a state the later steps respect: textoInforme
 * leaves the figure out, informeComoVar writes null and conGanancia skips it.
 */
#include "motor/Informe.h"

#include "ajustes/Idioma.h"
#include "ajustes/Numeros.h"
#include "motor/JsonPlano.h"

#include <cmath>

namespace
{
    using json_plano::Valor;
    using Tipo = Valor::Tipo;

    // Both ends are allowed values.
    struct Rango
    {
        double minimo, maximo;
    };

    // Wide enough for any real clip (float clips may pass full scale), narrow enough that a figure outside
    // is a broken report, not a measurement.
    constexpr Rango nivelDb { -200.0, 60.0 };
    constexpr Rango relacionDb { -150.0, 250.0 };
    constexpr Rango reduccionDb { 0.0, 200.0 };
    constexpr Rango fraccion { 0.0, 1.0 };
    constexpr Rango porcentaje { 0.0, 100.0 };

    // A number in range or null; false for anything else.
    bool cifra (const Valor* v, Rango r, InformeClip::Cifra& destino)
    {
        // Counts as success and leaves `destino` as it was, which is empty in a fresh report.
        if (v == nullptr || v->tipo == Tipo::nulo)
            return true;
        // The negated test also refuses NaN, which fails both comparisons.
        if (v->tipo != Tipo::numero || ! (v->numero >= r.minimo && v->numero <= r.maximo))
            return false;
        destino = v->numero;
        return true;
    }

    // [before, after], each a number in range or null; or null as a whole.
    bool par (const Valor* v, Rango r, InformeClip::Cifra& antes, InformeClip::Cifra& despues)
    {
        if (v == nullptr || v->tipo == Tipo::nulo)
            return true;
        if (v->tipo != Tipo::lista || v->lista.size() != 2)
            return false;
        // The first half may already be stored when the second is refused. That does no harm, as
        // leerInforme then throws the whole report away.
        return cifra (&v->lista[0], r, antes) && cifra (&v->lista[1], r, despues);
    }

    // The match is exact, case included. Missing or null passes and leaves `destino` empty.
    bool palabra (const Valor* v, std::initializer_list<const char*> admitidas, juce::String& destino)
    {
        if (v == nullptr || v->tipo == Tipo::nulo)
            return true;
        if (v->tipo != Tipo::texto)
            return false;
        for (const auto* a : admitidas)
            if (v->texto == a)
            {
                destino = a;
                return true;
            }
        return false;
    }

    // Looks only for keys that do not belong. A known key that is missing passes here; leerInforme
    // itself insists on "version".
    bool soloClaves (const Valor& objeto, std::initializer_list<const char*> claves)
    {
        for (const auto& [clave, valor] : objeto.miembros)
        {
            bool conocida = false;
            for (const auto* c : claves)
                conocida = conocida || clave == c;
            if (! conocida)
                return false;
        }
        return true;
    }

    // For literals with bytes beyond ASCII, which juce::String's plain constructor does not take
    // as UTF-8.
    juce::String u8 (const char* t)     { return juce::String::fromUTF8 (t); }

    // "−41", "−16.0" ("−16,0" in Spanish): a true minus sign, and never "−0".
    juce::String db (double v, int decimales, bool espanol)
    {
        // Handles whole numbers or one decimal; any other `decimales` would still be rounded to
        // tenths here.
        const double escala = decimales == 0 ? 1.0 : 10.0;
        // Rounding comes before the sign is chosen, so a value that rounds to zero shows no minus:
        // −0.04 with one decimal gives 0.0, while −40.6 with none gives −41. The digits are made
        // from the absolute value and the sign is put in front.
        double r = std::round (v * escala) / escala;
        if (r == 0.0)
            r = 0.0;
        const auto t = textoDecimal (std::abs (r), decimales, espanol);
        return r < 0.0 ? u8 ("\xe2\x88\x92") + t : t;
    }

    // An empty figure becomes a void var, which JUCE writes as null in JSON.
    juce::var cifraVar (const InformeClip::Cifra& c)   { return c ? juce::var (*c) : juce::var(); }

    // A pair with neither figure is written as two nulls, not as one null; `par` reads both forms
    // to the same empty fields.
    juce::var parVar (const InformeClip::Cifra& a, const InformeClip::Cifra& b)
    {
        juce::Array<juce::var> lista { cifraVar (a), cifraVar (b) };
        return lista;
    }
}

std::optional<InformeClip> leerInforme (std::string_view json)
{
    const auto leido = json_plano::leer (json);
    if (! leido || leido->tipo != Tipo::objeto)
        return {};
    const auto& o = *leido;

    if (! soloClaves (o, { "version", "modo", "limpiador", "ruido_pausas_db", "habla_db", "snr_db", "sonoridad_lufs",
                           "sonoridad_habla_lufs", "pico_dbtp", "objetivo_lufs", "objetivo_alcanzado", "limitador_db",
                           "natural_fraccion", "mezcla" }))
        return {};

    // The one key that must be present: without it, or with any number but 1, the report is
    // refused.
    const auto* version = o.miembro ("version");
    if (version == nullptr || version->tipo != Tipo::numero || version->numero != 1.0)
        return {};

    InformeClip r;
    // The chain stops at the first refusal. What `r` holds by then is partial and is not returned.
    bool bien = palabra (o.miembro ("modo"), { "estudio", "natural" }, r.modo)
             && palabra (o.miembro ("limpiador"), { "rapido", "v1", "v2" }, r.limpiador)
             && par (o.miembro ("ruido_pausas_db"), nivelDb, r.ruidoAntes, r.ruidoDespues)
             && par (o.miembro ("habla_db"), nivelDb, r.hablaAntes, r.hablaDespues)
             && par (o.miembro ("snr_db"), relacionDb, r.snrAntes, r.snrDespues)
             && cifra (o.miembro ("sonoridad_lufs"), nivelDb, r.sonoridad)
             && cifra (o.miembro ("sonoridad_habla_lufs"), nivelDb, r.sonoridadHabla)
             && cifra (o.miembro ("pico_dbtp"), nivelDb, r.pico)
             && cifra (o.miembro ("limitador_db"), reduccionDb, r.limitador)
             && cifra (o.miembro ("natural_fraccion"), fraccion, r.naturalFraccion);
    if (! bien)
        return {};

    // Only the targets a user can choose.
    if (const auto* objetivo = o.miembro ("objetivo_lufs"); objetivo != nullptr && objetivo->tipo != Tipo::nulo)
    {
        if (objetivo->tipo != Tipo::numero)
            return {};
        const double t = objetivo->numero;
        // Comparing doubles exactly works here because these whole numbers have exact binary
        // forms; −16.5 is refused.
        if (t != -16.0 && t != -14.0 && t != -23.0 && t != -24.0)
            return {};
        r.objetivo = t;
    }

    // Three states are kept apart: reached, not reached, and not said. Only an explicit false
    // brings up the note in textoInforme.
    if (const auto* alcanzado = o.miembro ("objetivo_alcanzado"); alcanzado != nullptr && alcanzado->tipo != Tipo::nulo)
    {
        if (alcanzado->tipo != Tipo::logico)
            return {};
        r.objetivoAlcanzado = alcanzado->logico;
    }

    // The object's presence is what marks a remix: an empty `{}` sets conMezcla with both figures
    // left empty, while null or no key leaves it false.
    if (const auto* mezcla = o.miembro ("mezcla"); mezcla != nullptr && mezcla->tipo != Tipo::nulo)
    {
        if (mezcla->tipo != Tipo::objeto || ! soloClaves (*mezcla, { "intensidad", "fondo" })
            || ! cifra (mezcla->miembro ("intensidad"), porcentaje, r.intensidad)
            || ! cifra (mezcla->miembro ("fondo"), porcentaje, r.fondo))
            return {};
        r.conMezcla = true;
    }
    return r;
}

juce::String textoInforme (const InformeClip& i)
{
    return textoInforme (i, velora::enEspanol());
}

// Noise and speech appear only when both their figures are known, as an arrow needs two ends. Each
// part is added on its own, so the separator stands only between parts that exist.
juce::String textoInforme (const InformeClip& i, bool espanol)
{
    const auto flecha = u8 (" \xe2\x86\x92 ");
    juce::StringArray partes;
    if (i.ruidoAntes && i.ruidoDespues)
        partes.add ((espanol ? "ruido " : "noise ") + db (*i.ruidoAntes, 0, espanol) + flecha
                    + db (*i.ruidoDespues, 0, espanol) + " dB");
    if (i.hablaAntes && i.hablaDespues)
        partes.add ((espanol ? "voz " : "speech ") + db (*i.hablaAntes, 0, espanol) + flecha
                    + db (*i.hablaDespues, 0, espanol) + " dB");
    if (i.sonoridad)
        partes.add (db (*i.sonoridad, 1, espanol) + " LUFS");
    if (i.pico)
        partes.add (db (*i.pico, 1, espanol) + " dBTP");
    // The target is named only when it is known and was explicitly missed, for example "target −16
    // LUFS not reached".
    if (i.objetivo && i.objetivoAlcanzado && ! *i.objetivoAlcanzado)
        partes.add ((espanol ? "objetivo " : "target ") + db (*i.objetivo, 0, espanol)
                    + (espanol ? " LUFS no alcanzado" : " LUFS not reached"));
    return partes.joinIntoString (u8 (" \xc2\xb7 "));
}

juce::var informeComoVar (const InformeClip& i)
{
    // DynamicObject is reference counted: the var returned at the end takes it over, so there is
    // nothing to delete.
    auto* o = new juce::DynamicObject();
    o->setProperty ("version", 1);
    o->setProperty ("modo", i.modo.isEmpty() ? juce::var() : juce::var (i.modo));
    o->setProperty ("limpiador", i.limpiador.isEmpty() ? juce::var() : juce::var (i.limpiador));
    o->setProperty ("ruido_pausas_db", parVar (i.ruidoAntes, i.ruidoDespues));
    o->setProperty ("habla_db", parVar (i.hablaAntes, i.hablaDespues));
    o->setProperty ("snr_db", parVar (i.snrAntes, i.snrDespues));
    o->setProperty ("sonoridad_lufs", cifraVar (i.sonoridad));
    o->setProperty ("sonoridad_habla_lufs", cifraVar (i.sonoridadHabla));
    o->setProperty ("pico_dbtp", cifraVar (i.pico));
    o->setProperty ("objetivo_lufs", cifraVar (i.objetivo));
    o->setProperty ("objetivo_alcanzado", i.objetivoAlcanzado ? juce::var (*i.objetivoAlcanzado) : juce::var());
    o->setProperty ("limitador_db", cifraVar (i.limitador));
    o->setProperty ("natural_fraccion", cifraVar (i.naturalFraccion));
    // Mirrors leerInforme: an object here reads back as a remix even when both figures are null,
    // and a null as none.
    if (i.conMezcla)
    {
        auto* m = new juce::DynamicObject();
        m->setProperty ("intensidad", cifraVar (i.intensidad));
        m->setProperty ("fondo", cifraVar (i.fondo));
        o->setProperty ("mezcla", juce::var (m));
    }
    else
    {
        o->setProperty ("mezcla", juce::var());
    }
    return juce::var (o);
}

// Works on its own copy, so the caller's report stays as it was. A gain of 1 changes nothing, and
// zero, a negative or NaN has no level in dB, so the report comes back unchanged.
InformeClip conGanancia (InformeClip i, double ganancia)
{
    if (! (ganancia > 0.0) || ganancia == 1.0)
        return i;
    // Amplitude ratio to dB: a gain of 0.5 gives about −6.02, which moves a loudness of −16.0 to
    // about −22.0.
    const double db = 20.0 * std::log10 (ganancia);
    // Only levels measured on the result are listed. The "before" figures describe the clip, and a
    // signal-to-noise ratio does not change when speech and noise are scaled together.
    for (auto* c : { &i.ruidoDespues, &i.hablaDespues, &i.sonoridad, &i.sonoridadHabla, &i.pico })
        if (*c)
            **c += db;
    return i;
}
