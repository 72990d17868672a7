#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The test thread becomes JUCE's message thread, so tests can pump posted work with runDispatchLoopUntil.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
