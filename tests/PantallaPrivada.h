#pragma once

// Include after <gtest/gtest.h>, with JUCE_GUI_BASICS_INCLUDE_XHEADERS defined: the X headers define macros
// (None, Bool…) that clash with names in both.
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/ServidorX.h"
#include "tests/Variables.h"

#include <memory>

// The fixture of the window tests that need an X server of their own, so that windows other tests open on
// the shared display cannot disturb them, and theirs cannot disturb the others: a private Xvfb for the test,
// JUCE sent to it (DISPLAY), X errors not fatal meanwhile (as in the application), and JUCE made to let go
// of that display before it stops. A test in a process where JUCE already talks to another display is
// skipped: JUCE keeps its first display for the life of the process.
class PantallaPrivada : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::XWindowSystem::getInstanceWithoutCreating() != nullptr)
            GTEST_SKIP() << "JUCE already talks to another display in this process";
        anterior = XSetErrorHandler (ignorarErrorX);
        manejadorPuesto = true;
        x = std::make_unique<ServidorX>();
        ASSERT_NE (x->pantalla, nullptr) << "could not start Xvfb";
        variables.poner ("DISPLAY", x->nombre.toStdString());
    }

    void TearDown() override
    {
        if (x != nullptr && x->pantalla != nullptr)
            juce::XWindowSystem::deleteInstance();
        x.reset();
        if (manejadorPuesto)
            XSetErrorHandler (anterior);
    }

    std::unique_ptr<ServidorX> x;

private:
    Variables variables;
    XErrorHandler anterior = nullptr;
    bool manejadorPuesto = false;
};
