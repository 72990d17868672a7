#pragma once

#include "tests/RegistroEnMemoria.h"
#include "motor/Trabajo.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <sys/stat.h>

// An isolated user whose engine is the scripted stand-in tests/motores_prueba/motor.py, with its own lock
// folder, and the log lines of the process captured.
struct MotorPrueba
{
    MotorPrueba()
    {
        auto run = usuario.archivo ("run");
        run.createDirectory();
        ::chmod (run.getFullPathName().toRawUTF8(), 0700);
        usuario.variables.poner ("XDG_RUNTIME_DIR", run.getFullPathName().toStdString());
        usuario.variables.poner ("VELORA_ESTUDIO_PYTHON", "/usr/bin/python3");
        usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", script().getFullPathName().toStdString());
        usuario.variables.poner ("VELORA_PRUEBA_REGISTRO", registro().getFullPathName().toStdString());
        usuario.variables.poner ("VELORA_PRUEBA_TIEMPOS", tiempos().getFullPathName().toStdString());
        usuario.variables.quitar ("VELORA_PRUEBA_GUION");
        juce::Logger::setCurrentLogger (&capturado);
    }

    ~MotorPrueba()  { juce::Logger::setCurrentLogger (nullptr); }

    static juce::File script()  { return carpetaDePruebas().getChildFile ("motores_prueba/motor.py"); }
    juce::File registro() const { return usuario.archivo ("registro.json"); }
    juce::File tiempos() const  { return usuario.archivo ("tiempos.txt"); }
    juce::File marca() const    { return usuario.archivo ("marca"); }

    // What the next job built will make its engine do (the environment is fixed when the job is built).
    void guion (const juce::String& ordenes)
    {
        usuario.variables.poner ("VELORA_PRUEBA_GUION", ordenes.replace ("MARCA", marca().getFullPathName()).toStdString());
    }

    juce::var leerRegistro() const  { return juce::JSON::parse (registro()); }

    bool esperarMarca (int limiteMs = 10000) const
    {
        return esperarHasta ([this] { return marca().existsAsFile(); }, limiteMs);
    }

    using Capturado = RegistroEnMemoria;

    Usuario usuario;
    Capturado capturado;
};

// Everything a job delivered, in order.
struct Avisos
{
    void conectar (Trabajo& t)
    {
        t.alProgreso = [this] (double p) { progresos.push_back (p); orden.add ("progreso"); };
        t.alEtapa = [this] (const juce::String& e) { etapas.add (e); orden.add ("etapa"); };
        t.alFin = [this] (bool bien, const juce::String& m) { ++fines; ok = bien; mensaje = m; orden.add ("fin"); };
    }

    bool esperarFin (int limiteMs = 10000)
    {
        return esperarHasta ([this] { return fines > 0; }, limiteMs);
    }

    std::vector<double> progresos;
    juce::StringArray etapas;
    juce::StringArray orden;
    int fines = 0;
    bool ok = false;
    juce::String mensaje;
};

// True once the process has gone (or is only a zombie waiting to be reaped by someone else).
inline bool procesoTerminado (int pid)
{
    if (pid <= 0 || ::kill (pid, 0) != 0)
        return true;
    const auto estado = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return estado.isEmpty() || estado.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
}
