#pragma once

#include <functional>

// Short-lived background tasks (reading a clip for its picture, copying a result into place). They run on
// their own threads and post back to the message thread with their owner's `vivo` flag. They are counted so
// that the application can let them finish before it tears JUCE down: a task still reading or copying while
// the process exits would run into freed statics.

// Starts `tarea` on a new thread; false when no thread could be started (nothing runs then).
bool lanzarTarea (std::function<void()> tarea);

// Waits until no task runs, or `limiteMs` passes. Returns whether none is left.
bool esperarTareas (int limiteMs);
