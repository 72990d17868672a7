#include "app/ConsolaLote.h"

#include "ajustes/Idioma.h"
#include "motor/Protocolo.h"

#include <cmath>

namespace
{
    juce::String u8 (const char* t)     { return juce::String::fromUTF8 (t); }
}

ConsolaLote::ConsolaLote (bool enTerminal, std::function<void (const juce::String&)> salida, int anchura)
    : terminal (enTerminal), escribir (std::move (salida)), columnas (juce::jmax (anchura, 20))
{
}

juce::String ConsolaLote::prefijo() const
{
    return juce::String (numero) + "/" + juce::String (total);
}

void ConsolaLote::empezar (int n, int t, const juce::File& archivo)
{
    numero = n;
    total = t;
    clip = archivo;
    etapa = {};
    porcentaje = -1;
    restante = 0.0;
    dibujada = {};

    if (terminal)
    {
        lineaAbierta = true;
        porcentaje = 0;
        redibujar();
    }
    else
    {
        escribir ("archivo " + prefijo() + " " + clip.getFullPathName() + "\n");
    }
}

void ConsolaLote::progreso (double fraccion, const juce::String& etapaNueva, double segundosRestantes)
{
    const int pct = juce::jlimit (0, 100, static_cast<int> (std::floor (fraccion * 100.0)));
    if (terminal)
    {
        porcentaje = juce::jmax (porcentaje, pct);
        etapa = etapaNueva;
        restante = segundosRestantes;
        redibujar();
        return;
    }

    if (etapaNueva.isNotEmpty() && etapaNueva != etapa)
        escribir ("etapa " + prefijo() + " " + etapaNueva + "\n");
    etapa = etapaNueva;
    if (pct > porcentaje)
    {
        porcentaje = pct;
        escribir ("progreso " + prefijo() + " " + juce::String (pct) + "\n");
    }
}

void ConsolaLote::redibujar()
{
    auto linea = "[" + prefijo() + "] " + clip.getFileName() + "  " + juce::String (porcentaje).paddedLeft (' ', 3) + " %";
    if (etapa.isNotEmpty())
        linea << "  " << etapa;
    if (restante >= 0.0)
        linea << "  " << (restante > 0.0 ? textoTiempoRestante (restante) : texto ("Calculando el tiempo", "Estimating time"));

    if (linea.length() > columnas - 1)
        linea = linea.substring (0, columnas - 2) + u8 ("…");
    if (linea == dibujada)
        return;
    dibujada = linea;
    // Back to the line's start, clear it, draw it again.
    escribir ("\r\x1b[K" + linea);
}

void ConsolaLote::cerrarLinea (const juce::String& final)
{
    escribir ("\r\x1b[K" + final + "\n");
    lineaAbierta = false;
    dibujada = {};
}

void ConsolaLote::aviso (const juce::String& nota)
{
    if (terminal)
    {
        cerrarLinea ("[" + prefijo() + "] " + clip.getFileName() + "  " + nota);
        lineaAbierta = true;
        redibujar();
    }
    else
    {
        escribir ("aviso " + prefijo() + " " + nota + "\n");
    }
}

void ConsolaLote::listo (const juce::File& resultado, const juce::String& informe)
{
    if (terminal)
    {
        cerrarLinea ("[" + prefijo() + "] " + clip.getFileName() + u8 ("  → ") + resultado.getFullPathName());
        if (informe.isNotEmpty())
            escribir (juce::String::repeatedString (" ", prefijo().length() + 3) + informe + "\n");
    }
    else
    {
        escribir ("listo " + prefijo() + " " + resultado.getFullPathName()
                  + (informe.isNotEmpty() ? "\t" + informe : juce::String()) + "\n");
    }
}

void ConsolaLote::fallo (const juce::String& mensaje)
{
    if (terminal)
        cerrarLinea ("[" + prefijo() + "] " + clip.getFileName() + "  " + texto ("error: ", "failed: ") + mensaje);
    else
        escribir ("error " + prefijo() + " " + clip.getFullPathName() + ": " + mensaje + "\n");
}

void ConsolaLote::cancelado()
{
    if (terminal)
        cerrarLinea ("[" + prefijo() + "] " + clip.getFileName() + "  "
                     + texto ("cancelado: el clip quedó como estaba", "canceled: the clip was left as it was"));
    else
        escribir ("cancelado " + prefijo() + " " + clip.getFullPathName() + "\n");
}

juce::String ConsolaLote::textoResumen (int listos, int total, double segundos, double segundosAudio)
{
    auto t = juce::String (listos) + texto (" de ", " of ") + juce::String (total) + texto (" listos", " done")
           + texto (" en ", " in ") + juce::String (segundos, 1) + " s";
    if (segundosAudio > 0.0 && segundos > 0.0)
        t << " (" << juce::String (segundosAudio / segundos, 1)
          << texto ("× el tiempo real", "× real time") << ")";
    return t;
}

void ConsolaLote::resumen (int listos, int t, double segundos, double segundosAudio)
{
    if (terminal && lineaAbierta)
        cerrarLinea (dibujada);
    escribir (textoResumen (listos, t, segundos, segundosAudio) + "\n");
}
