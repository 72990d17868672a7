#include "pistas/ValoresManifiesto.h"
#include "ajustes/JsonAcotado.h"

#include <cmath>

std::optional<ValoresManifiesto> leerValoresManifiesto (const juce::var& manifiesto)
{
    if (manifiesto.getDynamicObject() == nullptr)
        return std::nullopt;

    const auto sr = json_acotado::numero (manifiesto.getProperty ("sr", 0));
    const auto muestras = json_acotado::numero (manifiesto.getProperty ("muestras", 0));
    if (! sr || ! muestras)
        return std::nullopt;

    // Written so that a NaN fails every test.
    ValoresManifiesto v;
    if (! (*sr >= ValoresManifiesto::frecuenciaMinima && *sr <= ValoresManifiesto::frecuenciaMaxima))
        return std::nullopt;
    if (! (*muestras >= 1.0 && *muestras <= static_cast<double> (ValoresManifiesto::muestrasMaximas)))
        return std::nullopt;

    v.frecuencia = *sr;
    // A 64-bit integer in the file is taken as it is (a double would round it); in range it is exact anyway.
    const auto bruto = manifiesto.getProperty ("muestras", 0);
    v.muestras = bruto.isInt64() || bruto.isInt() ? static_cast<juce::int64> (bruto)
                                                  : static_cast<juce::int64> (std::trunc (*muestras));
    return v;
}
