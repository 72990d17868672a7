#include "app/EstudioApp.h"

START_JUCE_APPLICATION (EstudioApp)
