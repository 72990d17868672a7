/*
 * Tries the creation up to three times and answers by looking for the folder itself.
 */
#include "archivos/CrearCarpeta.h"

bool crearCarpeta (const juce::File& carpeta)
{
    for (int intento = 0; intento < 3 && ! carpeta.isDirectory(); ++intento)
        carpeta.createDirectory();
    return carpeta.isDirectory();
}
