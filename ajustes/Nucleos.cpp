/*
 * Takes a positive requested core count as given, and otherwise counts the cores in the calling
 * thread's affinity mask.
 */
#include "ajustes/Nucleos.h"

#include <sched.h>

int nucleosDeAfinidad()
{
    cpu_set_t conjunto;
    CPU_ZERO (&conjunto);
    if (::sched_getaffinity (0, sizeof (conjunto), &conjunto) != 0)
        return 1;
    const int n = CPU_COUNT (&conjunto);
    return n > 0 ? n : 1;
}

int nucleosParaMotor (int pedidos)
{
    return pedidos >= 1 ? pedidos : nucleosDeAfinidad();
}
