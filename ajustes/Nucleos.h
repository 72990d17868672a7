#pragma once

// How many cores the engine is given. Stateless, any thread.

// The cores this process may run on (its affinity mask, as `taskset` or a batch scheduler set it), never
// the machine's whole count; at least 1.
int nucleosDeAfinidad();

// The count the engine gets: `pedidos` when it is 1 or more (the command line's or the saved choice),
// else the affinity count.
int nucleosParaMotor (int pedidos);
