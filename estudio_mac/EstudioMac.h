#pragma once

// The platform layer: what the toolkit does not offer (finding and floating over DaVinci Resolve's window,
// accessibility settings, a low-level audio output, a native glass backdrop). Every function has a fallback
// so that the rest of the program behaves the same where the platform lacks the service.
#include "estudio_mac/Ventanas.h"
#include "estudio_mac/Vidrio.h"
#include "estudio_mac/Salida.h"
