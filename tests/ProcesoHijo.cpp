/*
 * Keeps a table from name to function: static ProcesoHijo objects fill it, ejecutarProcesoHijo
 * looks up and runs one.
 */
#include "tests/ProcesoHijo.h"

#include <map>

namespace
{
    std::map<std::string, EntradaHijo>& entradas()
    {
        // Built on first use, so registration works whichever source file initialises first.
        static std::map<std::string, EntradaHijo> todas;
        return todas;
    }
}

ProcesoHijo::ProcesoHijo (const char* nombre, EntradaHijo entrada)
{
    entradas()[nombre] = entrada;
}

int ejecutarProcesoHijo (const std::string& nombre)
{
    const auto donde = entradas().find (nombre);
    return donde == entradas().end() ? -1 : donde->second();
}
