// The comparison for the Resolve panel's first frame: the most trivial window the same JUCE library can
// show, borderless, transparent and of the panel's size like the floating window, filling one rounded card.
// It prints "primer fotograma <wall-clock ms>" on its first paint and quits, or with "--quedarse" stays
// open (an idle window to compare CPU use with).
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
    struct Tarjeta final : juce::Component
    {
        Tarjeta()
        {
            setOpaque (false);
            setSize (728, 452);
        }

        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colour (0xff1f1f22));
            g.fillRoundedRectangle (44.0f, 44.0f, 640.0f, 364.0f, 16.0f);
            if (! pintado)
            {
                pintado = true;
                std::printf ("primer fotograma %lld\n", (long long) juce::Time::currentTimeMillis());
                std::fflush (stdout);
                if (! quedarse)
                    juce::MessageManager::callAsync ([] { juce::JUCEApplicationBase::quit(); });
            }
        }

        bool pintado = false, quedarse = false;
    };

    struct VentanaTrivial final : juce::JUCEApplication
    {
        const juce::String getApplicationName() override    { return "ventana trivial"; }
        const juce::String getApplicationVersion() override { return "1"; }
        bool moreThanOneInstanceAllowed() override          { return true; }

        void initialise (const juce::String& parametros) override
        {
            tarjeta = std::make_unique<Tarjeta>();
            tarjeta->quedarse = parametros.contains ("--quedarse");
            tarjeta->setTopLeftPosition (100, 100);
            tarjeta->addToDesktop (0);
            tarjeta->setVisible (true);
        }

        void shutdown() override { tarjeta.reset(); }

        std::unique_ptr<Tarjeta> tarjeta;
    };
}

START_JUCE_APPLICATION (VentanaTrivial)
