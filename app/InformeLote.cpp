#include "app/InformeLote.h"

#include "archivos/Entrega.h"

#include <cstdio>

InformeLote::InformeLote (juce::File archivo) : destino (std::move (archivo)) {}

bool InformeLote::escribible() const
{
    if (destino == juce::File())
        return true;
    if (destino.isDirectory() || ! destino.getParentDirectory().isDirectory())
        return false;
    const auto prueba = archivoTemporalDe (destino);
    juce::FileOutputStream flujo (prueba);
    const bool ok = flujo.openedOk();
    if (ok)
        prueba.deleteFile();
    return ok;
}

void InformeLote::anotar (int numero, const juce::File& clip, const juce::String& estado, const juce::File& resultado,
                          const juce::String& mensaje, const std::optional<InformeClip>& informe)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("numero", numero);
    o->setProperty ("clip", clip.getFullPathName());
    o->setProperty ("estado", estado);
    o->setProperty ("resultado", resultado == juce::File() ? juce::var() : juce::var (resultado.getFullPathName()));
    o->setProperty ("mensaje", mensaje.isEmpty() ? juce::var() : juce::var (mensaje));
    o->setProperty ("informe", informe ? informeComoVar (*informe) : juce::var());
    clips.add (juce::var (o));
}

bool InformeLote::escribir() const
{
    if (destino == juce::File())
        return true;

    auto* o = new juce::DynamicObject();
    o->setProperty ("version", 1);
    o->setProperty ("clips", clips);
    const juce::var todo (o);

    const auto temporal = archivoTemporalDe (destino);
    temporal.deleteFile();
    bool ok = false;
    {
        juce::FileOutputStream flujo (temporal);
        if (flujo.openedOk())
        {
            flujo.writeText (juce::JSON::toString (todo, true) + "\n", false, false, "\n");
            flujo.flush();
            ok = ! flujo.getStatus().failed();
        }
    }
    // Replacing the previous version of our own report in one step.
    ok = ok && std::rename (temporal.getFullPathName().toRawUTF8(), destino.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
        temporal.deleteFile();
    return ok;
}
