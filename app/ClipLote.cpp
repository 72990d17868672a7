#include "app/ClipLote.h"

#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "app/ConsolaLote.h"
#include "app/ModoLote.h"
#include "archivos/Entrega.h"
#include "archivos/MarcaResultado.h"
#include "motor/FormatoResultado.h"
#include "motor/Mensajes.h"
#include "motor/Protocolo.h"
#include "motor/Trabajo.h"
#include "pistas/DuracionAudio.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // JUCE reports a parent folder made at the same moment by another run (another batch, another node on a
    // shared folder) as a failure; what counts is that the folder is there afterwards.
    bool crearCarpeta (const juce::File& carpeta)
    {
        for (int intento = 0; intento < 3 && ! carpeta.isDirectory(); ++intento)
            carpeta.createDirectory();
        return carpeta.isDirectory();
    }

    // A folder the batch may not write into is said as such, with its path: it is nothing the engine said.
    juce::String sinPermiso (const juce::File& carpeta)
    {
        return texto ("no hay permiso para escribir en ", "no permission to write in ") + carpeta.getFullPathName()
               + texto ("; el clip quedó como estaba. Elige otra carpeta con --salida.",
                        "; the clip was left as it was. Choose another folder with --salida.");
    }

    // Whether the file system refuses new files in `carpeta` for want of permission (its mode, a read-only
    // mount, an immutable folder): asked by making one, since access() answers yes to root whatever the folder.
    bool niegaArchivosNuevos (const juce::File& carpeta)
    {
        const auto prueba = carpeta.getNonexistentChildFile (".velora-permiso", ".tmp", false);
        const int fd = ::open (prueba.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == EACCES || errno == EPERM || errno == EROFS;
        ::close (fd);
        prueba.deleteFile();
        return false;
    }

    // Why a result could not be put into `carpeta`.
    juce::String sinGuardar (const juce::File& carpeta)
    {
        if (niegaArchivosNuevos (carpeta))
            return sinPermiso (carpeta);
        return texto ("No se pudo guardar el resultado. El clip quedó como estaba.",
                      "Couldn't save the result. The clip was left as it was.");
    }

    juce::String sinCarpetaDeTrabajo (const juce::File& carpeta)
    {
        return texto ("no se puede crear la carpeta de trabajo en ", "can't create the work folder in ")
               + carpeta.getFullPathName()
               + texto (" (¿permisos?); el clip quedó como estaba.", " (permissions?); the clip was left as it was.");
    }

    juce::String sinAjuste()
    {
        return texto ("No se pudo aplicar el ajuste: quedó el resultado completo",
                      "Couldn't apply the adjustment: the full result was used");
    }
}

ClipLote::ClipLote (int n, juce::File archivo, const Peticion& p)
    : numero (n), clip (std::move (archivo)), peticion (p)
{
}

ClipLote::~ClipLote()
{
    for (auto* t : { principal.get(), mezcla.get() })
        if (t != nullptr)
            *t->vivo = false;
    // The jobs go first (each stops its engine and waits for its thread), then the folder they wrote into.
    mezcla.reset();
    principal.reset();
    if (carpeta != juce::File())
        carpeta.deleteRecursively (false);
}

bool ClipLote::trabajando() const noexcept
{
    return (principal != nullptr && ! finPrincipal) || (mezcla != nullptr && ! finMezcla);
}

std::vector<ClipLote::Linea> ClipLote::tomarSalida()
{
    auto r = std::move (salida);
    salida.clear();
    return r;
}

void ClipLote::fallar (const juce::String& m)
{
    mensaje = m;
    final = Final::fallo;
    salida.push_back ([m] (ConsolaLote& c, double) { c.fallo (m); });
}

void ClipLote::avisar (const juce::String& nota)
{
    salida.push_back ([nota] (ConsolaLote& c, double) { c.aviso (nota); });
}

// A stage change or a new tenth, with the clip's time left at that moment.
void ClipLote::guardarProgreso()
{
    const int decima = juce::jlimit (0, 10, static_cast<int> (std::floor (fraccion * 10.0)));
    if (decima == decimaGuardada && etapa == etapaGuardada)
        return;
    decimaGuardada = decima;
    etapaGuardada = etapa;
    salida.push_back ([f = fraccion, e = etapa, r = restante (juce::Time::getMillisecondCounterHiRes())] (ConsolaLote& c, double lote)
                      { c.progreso (f, e, r, lote); });
}

void ClipLote::conectar (Trabajo& t, double desde, double hasta)
{
    const bool esMezcla = &t == mezcla.get();
    t.alProgreso = [this, desde, hasta] (double p)
    {
        fraccion = desde + (hasta - desde) * juce::jlimit (0.0, 1.0, p);
        ritmo.progreso (fraccion, juce::Time::getMillisecondCounterHiRes() / 1000.0);
        guardarProgreso();
    };
    t.alEtapa = [this] (const juce::String& e)
    {
        etapa = traducirEtapa (e);
        guardarProgreso();
    };
    t.alFin = [this, esMezcla] (bool ok, const juce::String& m)
    {
        (esMezcla ? finMezcla : finPrincipal) = true;
        (esMezcla ? okMezcla : okPrincipal) = ok;
        (esMezcla ? mensajeMezcla : mensajePrincipal) = m;
    };
}

void ClipLote::empezar()
{
    arrancado = true;
    ritmo.reiniciar (juce::Time::getMillisecondCounterHiRes() / 1000.0);

    if (! clip.exists())
        return fallar (texto ("no existe ese archivo.", "there is no such file."));
    if (clip.isDirectory())
        return fallar (texto ("es una carpeta, no un clip.", "it is a folder, not a clip."));
    if (! juce::FileInputStream (clip).openedOk())
        return fallar (texto ("no se puede leer el archivo (¿permisos?); quedó como estaba.",
                              "the file can't be read (permissions?); it was left as it was."));
    segundos = duracionArchivo (clip);

    carpeta = carpetaTrabajo().getChildFile ("ajuste-" + juce::Uuid().toString());
    if (! crearCarpeta (carpeta))
    {
        carpeta = juce::File();
        return fallar (sinCarpetaDeTrabajo (carpetaTrabajo()));
    }

    // The engine reads the clip through a link beside its result: a result next to its clip is written
    // as a float file by its name, so nothing above full scale is clipped before the final format is
    // chosen here. The clip itself is only ever read.
    auto nombreEnlace = clip.getFileName();
    for (auto* reservado : { "resultado.wav", "mezcla.wav", "pistas" })
        if (nombreEnlace.equalsIgnoreCase (reservado))
            nombreEnlace = "clip-" + nombreEnlace;
    entradaMotor = carpeta.getChildFile (nombreEnlace);
    if (! clip.getLinkedTarget().createSymbolicLink (entradaMotor, false))
        entradaMotor = clip;

    conPistas = peticion.remezclar && motorAdmitePistas();
    principal = std::make_unique<Trabajo> (entradaMotor, carpeta.getChildFile ("resultado.wav"), peticion.modo);
    principal->limpiador = peticion.limpiador;
    principal->sonoridad = peticion.sonoridad;
    if (conPistas)
        principal->carpetaPistas = carpeta.getChildFile ("pistas");
    conectar (*principal, 0.0, conPistas ? 0.9 : 1.0);
    principal->startThread();
}

void ClipLote::empezarMezcla()
{
    mezcla = std::make_unique<Trabajo> (entradaMotor, carpeta.getChildFile ("mezcla.wav"), peticion.modo);
    mezcla->carpetaPistas = principal->carpetaPistas;
    mezcla->mezclar = true;
    mezcla->mezclaServida = true;
    mezcla->sonoridad = peticion.sonoridad;   // the batch's own remix: through its serving engine, when there is one
    mezcla->intensidad = peticion.intensidad;
    mezcla->fondo = peticion.fondo;
    conectar (*mezcla, 0.9, 1.0);
    mezcla->startThread();
}

void ClipLote::avanzar()
{
    if (final != Final::ninguno || preparado || principal == nullptr || ! finPrincipal)
        return;

    if (mezcla == nullptr)
    {
        if (! okPrincipal)
        {
            if (cancelado || ! peticion.seguir())
                final = Final::cancelado;
            else
                fallar (mensajePrincipal);
            return;
        }

        origen = principal->salida;
        informe = principal->informe();
        if (peticion.remezclar && ! conPistas)
        {
            avisar (texto ("El motor no entrega pistas: quedó el resultado completo, sin ajustar.",
                           "The engine delivers no stems: the full result was kept, unadjusted."));
        }
        else if (conPistas && ! principal->pistasOk)
        {
            avisar (sinAjuste());
        }
        else if (conPistas)
        {
            empezarMezcla();
            return;
        }
        preparado = true;
        return;
    }

    if (! finMezcla)
        return;
    if (okMezcla && mezcla->salida.existsAsFile())
    {
        origen = mezcla->salida;
        informe = mezcla->informe();
    }
    else
    {
        if (cancelado || ! peticion.seguir())
        {
            final = Final::cancelado;
            return;
        }
        juce::Logger::writeToLog ("la mezcla fallo (" + mensajeMezcla + "): se aplica el resultado sin ajustar");
        avisar (sinAjuste());
    }
    preparado = true;
}

void ClipLote::cancelar()
{
    cancelado = true;
    for (auto* t : { principal.get(), mezcla.get() })
        if (t != nullptr)
            t->cancelar();   // kills the engine's whole process group, or cancels the served job
    if (! trabajando() && final == Final::ninguno)
        final = Final::cancelado;
}

// The engine's file becomes the result: converted into the promised format beside its final name, then
// moved there in one step that never replaces a file (a name taken meanwhile moves on to the next one).
void ClipLote::entregar()
{
    resultado = archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato);
    const auto temporal = archivoTemporalDe (resultado);
    juce::String nota;
    double ganancia = 1.0;

    salida.push_back ([] (ConsolaLote& c, double) { c.progreso (1.0, texto ("Guardando el resultado…", "Saving the result…"), -1.0); });
    const bool escrito = escribirConvertido (origen, temporal, contenedorDeNombre (resultado), clip,
                                             peticion.seguir, &nota, &ganancia);
    // What the engine measured on its file, moved by the gain this file needed.
    if (informe)
        informe = conGanancia (*informe, ganancia);
    if (! escrito)
    {
        temporal.deleteFile();
        resultado = juce::File();
        if (! peticion.seguir())
        {
            final = Final::cancelado;
            return;
        }
        fallar (sinGuardar (archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato).getParentDirectory()));
        return;
    }
    if (nota.isNotEmpty())
        avisar (nota);
    // The app's mark, so that the result is known if it ever comes back as an input.
    if (marcarResultado (temporal) == Marcado::fallo)
    {
        temporal.deleteFile();
        resultado = juce::File();
        fallar (texto ("No se pudo guardar el resultado. El clip quedó como estaba.",
                       "Couldn't save the result. The clip was left as it was."));
        return;
    }

    for (int intento = 0; intento < 1000; ++intento)
    {
        if (colocarSinReemplazar (temporal, resultado))
        {
            final = Final::listo;
            const auto linea = informe ? textoInforme (*informe) : juce::String();
            juce::Logger::writeToLog ("lote: listo " + resultado.getFullPathName() + (linea.isNotEmpty() ? " | " + linea : juce::String()));
            salida.push_back ([r = resultado, linea] (ConsolaLote& c, double) { c.listo (r, linea); });
            return;
        }
        if (! resultado.exists())
            break;
        resultado = archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato);
    }

    temporal.deleteFile();
    fallar (sinGuardar (resultado.getParentDirectory()));
    resultado = juce::File();
}
