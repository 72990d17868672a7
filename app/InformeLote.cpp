#include "app/InformeLote.h"

#include "archivos/Temporal.h"


InformeLote::InformeLote (juce::File archivo) : destino (std::move (archivo)) {}

bool InformeLote::escribible() const
{
    if (destino == juce::File())
        return true;
    if (destino.isDirectory() || ! destino.getParentDirectory().isDirectory())
        return false;
    // A temporary of this run's own (removed when dropped) tells whether the folder takes new files.
    int error = 0;
    return Temporal::crear (destino.getParentDirectory(), error) != nullptr;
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

    // Written into a temporary of this run's own (two runs never share one), then put over the previous
    // version of our own report in one step; the temporary goes on any failure.
    int error = 0;
    auto temporal = Temporal::crear (destino.getParentDirectory(), error);
    if (temporal == nullptr)
        return false;
    temporal->flujo().writeText (juce::JSON::toString (todo, true) + "\n", false, false, "\n");
    return temporal->error() == 0 && temporal->reemplazar (destino, error);
}
