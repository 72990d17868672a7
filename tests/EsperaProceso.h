#pragma once

#include <functional>
#include <sys/types.h>

struct FinDeProceso
{
    int codigo = -1;            // exit status (128 + the signal when one ended it), or -1 when it had to be killed
    bool agotado = false;       // the time ran out
};

// Waits for `pid`, the leader of a process group of its own, asking every 20 ms. `hasta`, when given, ends the
// wait early once it says yes, and `limiteMs` ends it at the latest: either way the whole group is killed and
// reaped (an early end is not "agotado"). `entretanto`, when given, runs before each look (to drain an output
// nobody else reads, which would stop the program).
FinDeProceso esperarProceso (pid_t pid, int limiteMs, const std::function<bool()>& hasta,
                             const std::function<void()>& entretanto = {});
