// The main window of the built application, as a user meets it on a desktop (a private X server with a window
// manager): clips chosen with Ctrl+O are enhanced by an engine that misbehaves differently on each clip
// (motores_prueba/motor_hostil.py, by the clip's name). Only the usable results appear; every clip keeps its
// bytes; nothing of the runs is left in the clips' folder.
#include <gtest/gtest.h>

#include "archivos/MarcaResultado.h"
#include "archivos/Temporal.h"
#include "motor/FormatoResultado.h"
#include "tests/Entorno.h"
#include "tests/MotorEnEntorno.h"
#include "tests/ProgramasDeEscritorio.h"
#include "tests/Temporales.h"

#include <map>
#include <sys/stat.h>

#include "tests/ServidorX.h"   // last: the X headers define macros

TEST (HostilesVentana, SoloLosResultadosUsablesAparecen)
{
    XSetErrorHandler (ignorarErrorX);
    ServidorX x;
    ASSERT_TRUE (x.pantalla != nullptr && x.arrancarGestor()) << "no private X server with a window manager";

    Entorno e;
    const auto bin = e.carpeta ("bin");
    const auto clips = e.carpeta ("Mis clips");
    ASSERT_TRUE (instalarMotorDePrueba (e, "motor_hostil.py").existsAsFile());

    // Each clip's name is what its engine does; true where a result must come out.
    const std::map<juce::String, bool> casos = {
        { "cero", false }, { "un-fotograma-8k", false }, { "nan", false }, { "inf", false }, { "canales-64", false },
        { "enlace-entrada", false }, { "nodo-entrada", false }, { "escribe-entrada", true }, { "bueno", true },
    };
    juce::StringArray rutas;
    std::map<juce::String, juce::MemoryBlock> antes;
    for (const auto& [nombre, usable] : casos)
    {
        const auto clip = clips.getChildFile (nombre + ".wav");
        escribirWav (clip, 24000, 48000.0, 2);
        clip.loadFileAsData (antes[nombre]);
        rutas.add (clip.getFullPathName());
    }

    const auto llamadas = e.carpeta ("anotado").getChildFile ("selector.txt");
    // The results' folder is shown once the queue has emptied: then nothing is in progress.
    const auto revelado = e.carpeta ("anotado").getChildFile ("revelado.txt");
    ponerProgramasDeEscritorio (e, bin, rutas, llamadas, revelado);

    e.variables["DISPLAY"] = x.nombre.toStdString();
    e.variables["VELORA_PRUEBA_HOSTIL"] = "por-nombre";
    e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
    e.variables["XDG_RUNTIME_DIR"] = e.carpeta ("run").getFullPathName().toStdString();
    ::chmod (e.carpeta ("run").getFullPathName().toRawUTF8(), 0700);

    // Every clip's outcome is in the log: the queue is through.
    const auto terminados = [&]
    {
        int n = 0;
        for (const auto& l : juce::StringArray::fromLines (e.textoRegistro()))
            n += l.contains ("cola: listo ") || l.contains ("cola: resultado no entregado") ? 1 : 0;
        return n;
    };

    CtrlOHastaElSelector abrir (x);
    bool cerrado = false;
    juce::uint32 cerradoEn = 0;
    const auto r = e.ejecutarApp ({}, 60000, [&]
    {
        const auto ahora = juce::Time::getMillisecondCounter();
        if (! llamadas.existsAsFile())
        {
            abrir.intentar (ahora);
            return false;
        }
        if (revelado.existsAsFile() && (! cerrado || ahora - cerradoEn > 5000))
        {
            // Nothing left in progress: it closes without asking. A request a busy desktop lost is sent again.
            x.pedirCierre (cerrado ? x.buscarTitulada ("Velora Voice Studio") : abrir.ventana);
            cerrado = true;
            cerradoEn = ahora;
        }
        return false;
    });

    EXPECT_TRUE (cerrado) << r.salida << e.textoRegistro();
    EXPECT_FALSE (r.agotado) << r.salida << e.textoRegistro();
    EXPECT_EQ (terminados(), static_cast<int> (casos.size())) << e.textoRegistro();
    for (const auto& [nombre, usable] : casos)
    {
        SCOPED_TRACE (nombre);
        const auto clip = clips.getChildFile (nombre + ".wav");
        const auto resultado = clips.getChildFile (nombre + " (Velora Voice).wav");
        juce::MemoryBlock despues;
        clip.loadFileAsData (despues);
        EXPECT_TRUE (despues == antes[nombre]) << "the clip keeps every byte";
        EXPECT_EQ (resultado.existsAsFile() && ! resultado.isSymbolicLink(), usable);
        if (usable)
        {
            EXPECT_FALSE (comprobarResultado (resultado, clip).has_value());
            EXPECT_TRUE (tieneMarcaDeResultado (resultado));
        }
    }
    EXPECT_EQ (clips.getNumberOfChildFiles (juce::File::findFilesAndDirectories), static_cast<int> (casos.size()) + 2)
        << "the clips and the two results, nothing else";
    EXPECT_EQ (temporalesEn (clips), 0);
}
