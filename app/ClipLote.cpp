#include "app/ClipLote.h"

#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "app/ConsolaLote.h"
#include "app/ModoLote.h"
#include "archivos/CrearCarpeta.h"
#include "archivos/EntradaMotor.h"
#include "archivos/EspacioLibre.h"
#include "archivos/Entrega.h"
#include "archivos/EntregaJunto.h"
#include "archivos/MotivoGuardado.h"
#include "archivos/Temporal.h"
#include "archivos/MarcaResultado.h"
#include "motor/FormatoResultado.h"
#include "motor/Mensajes.h"
#include "motor/Protocolo.h"
#include "motor/Trabajo.h"
#include "pistas/DuracionAudio.h"
#include "pistas/LectorSeguro.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A folder the batch may not write into is said as such, with its path: it is nothing the engine said.
    juce::String sinPermiso (const juce::File& carpeta)
    {
        return texto ("no hay permiso para escribir en ", "no permission to write in ") + carpeta.getFullPathName()
               + texto ("; el clip quedó como estaba. Elige otra carpeta con --salida.",
                        "; the clip was left as it was. Choose another folder with --salida.");
    }

    // Why a result could not be put into `carpeta`, from the errno of the step that failed: a folder that
    // refuses new files for want of permission is named with its path; any other cause is said as it is.
    juce::String sinGuardar (const juce::File& carpeta, int numeroError)
    {
        if (numeroError == EACCES || numeroError == EPERM)
            return sinPermiso (carpeta);
        return mensajeAlGuardar (numeroError);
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

double ClipLote::restante (double ahoraMs) const
{
    const double motor = ritmo.restante (ahoraMs / 1000.0);
    if (motor <= 0.0)
        return 0.0;
    return motor + (peticion.segundosEntrega != nullptr ? *peticion.segundosEntrega : 0.0);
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
                      {
                          // The batch's figure is taken when the line is printed, a little after the clip's:
                          // the batch never reads as ending before the clip it is on.
                          c.progreso (f, e, r, lote > 0.0 ? std::max (lote, r) : lote);
                      });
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

    // What the path names is known before anything opens it: opening a FIFO waits for ever.
    const auto noNormal = texto ("no es un archivo normal (es una FIFO, un dispositivo o un socket); no se abrió.",
                                 "it is not a regular file (it is a FIFO, a device or a socket); it was not opened.");
    const auto ilegible = texto ("no se puede leer el archivo (¿permisos?); quedó como estaba.",
                                 "the file can't be read (permissions?); it was left as it was.");
    switch (tipoDeClip (clip))
    {
        case TipoClip::noExiste:    return fallar (texto ("no existe ese archivo.", "there is no such file."));
        case TipoClip::carpeta:     return fallar (texto ("es una carpeta, no un clip.", "it is a folder, not a clip."));
        case TipoClip::especial:    return fallar (noNormal);
        case TipoClip::ilegible:
        case TipoClip::regular:     break;
    }
    if (! juce::FileInputStream (clip).openedOk())
        return fallar (ilegible);
    conPistas = peticion.remezclar && motorAdmitePistas();
    if (const auto falta = faltaEspacio (necesidades()); falta.isNotEmpty())
        return fallar (falta);

    // Named for this process, so that a later run removes it should this one be killed.
    const auto nueva = carpetaTrabajo().getChildFile (nombreCarpetaDeTrabajo());
    crearCarpeta (carpetaTrabajo());
    if (::mkdir (nueva.getFullPathName().toRawUTF8(), 0700) != 0)
        return fallar (mensajeCarpetaTrabajo (nueva.getParentDirectory(), errno));
    carpeta = nueva;

    // The engine reads a read-only copy of the clip beside its result (a result next to its clip is
    // written as a float file by its name, so nothing above full scale is clipped before the final
    // format is chosen here). It never gets a path to the clip itself, through which it could write it.
    auto nombreCopia = clip.getFileName();
    for (auto* reservado : { "resultado.wav", "mezcla.wav", "pistas" })
        if (nombreCopia.equalsIgnoreCase (reservado))
            nombreCopia = "clip-" + nombreCopia;
    // An engine that holds every result under -1 dBTP needs no float headroom: its copy of the clip goes into
    // a folder of its own, so the result (in another folder) keeps the clip's own format and can often be
    // moved into place as it is, with no second copy on the disk.
    auto carpetaCopia = carpeta;
    if (motorAdmiteSonoridad() && carpeta.getChildFile ("clip").createDirectory())
        carpetaCopia = carpeta.getChildFile ("clip");
    entradaMotor = carpetaCopia.getChildFile (nombreCopia);
    int errorCopia = 0;
    if (! copiarParaElMotor (clip, entradaMotor, errorCopia))
    {
        if (errorCopia == EINVAL)
            return fallar (noNormal);
        if (errorCopia == EACCES || errorCopia == EPERM)
            return fallar (ilegible);
        return fallar (mensajeCopiaDeTrabajo (carpeta, errorCopia));
    }

    principal = std::make_unique<Trabajo> (entradaMotor, carpeta.getChildFile ("resultado.wav"), peticion.modo);
    principal->limpiador = peticion.limpiador;
    principal->sonoridad = peticion.sonoridad;
    if (conPistas)
        principal->carpetaPistas = carpeta.getChildFile ("pistas");
    conectar (*principal, 0.0, conPistas ? 0.9 : 1.0);
    principal->startThread();
}

// What this clip will write, by its header (nothing is known for a video or a compressed clip, which the
// engine checks for itself): in the work folder the engine's copy of the clip, its float result and, for a
// remix, the stems and the mix; beside the result, the result in its promised format.
std::vector<NecesidadDisco> ClipLote::necesidades()
{
    const auto lector = abrirLectorAudio (clip);
    if (lector == nullptr || lector->lengthInSamples <= 0 || lector->numChannels < 1)
        return {};
    segundos = lector->sampleRate > 0.0 ? static_cast<double> (lector->lengthInSamples) / lector->sampleRate : 0.0;

    const auto muestras = lector->lengthInSamples * static_cast<juce::int64> (lector->numChannels);
    const juce::int64 flotante = muestras * 4 + 65536;
    const int pistas = conPistas ? (peticion.modo == "estudio" ? 4 : 2) + 1 : 0;
    const int bytesMuestra = lector->usesFloatingPointData ? 4 : juce::jlimit (2, 3, static_cast<int> (lector->bitsPerSample + 7) / 8);

    const auto destino = archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato).getParentDirectory();
    return { { carpetaTrabajo(), clip.getSize() + flotante * (1 + pistas) },
             { destino, muestras * bytesMuestra + 65536 } };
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
        preparadoMs = juce::Time::getMillisecondCounterHiRes();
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
    preparadoMs = juce::Time::getMillisecondCounterHiRes();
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

// The engine's file as it is, when it already holds what the result's name promises (container and sample
// format, as elegirFormato would write it for this clip) and lies on the same disk as the result: checked,
// marked, and renamed into place in the clips' order. False (nothing done) when it cannot be, and the result is
// then converted instead.
bool ClipLote::moverSinCopiar (const juce::File& destino)
{
    struct stat a {}, b {};
    if (::stat (origen.getFullPathName().toRawUTF8(), &a) != 0 || ::stat (destino.getFullPathName().toRawUTF8(), &b) != 0
        || a.st_dev != b.st_dev)
        return false;

    const auto prometido = contenedorDeNombre (archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato));
    const auto delMotor = muestrasDe (origen);
    const auto delClip = muestrasDe (clip);
    if (contenedorDeDatos (origen) != prometido || delMotor.bits == 0 || delMotor.flotante || delClip.bits == 0)
        return false;
    // An integer file holds no peak above full scale: what elegirFormato would choose for it is exact.
    const auto elegido = elegirFormato (prometido, delClip.bits, delClip.flotante, 1.0f);
    if (elegido.flotante || elegido.bits != delMotor.bits || elegido.ganancia != 1.0)
        return false;
    if (const auto malo = comprobarResultado (origen, clip, peticion.seguir))
    {
        if (! peticion.seguir())
            final = Final::cancelado;
        else
        {
            juce::Logger::writeToLog ("lote: resultado no entregado: " + *malo);
            fallar (mensajeResultadoInservible());
        }
        return true;
    }
    if (marcarResultado (origen) == Marcado::fallo)
        return false;

    salida.push_back ([] (ConsolaLote& c, double) { c.progreso (1.0, texto ("Guardando el resultado…", "Saving the result…"), -1.0); });
    for (int intento = 0; intento < 1000; ++intento)
    {
        const auto nombre = archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato);
        if (colocarSinReemplazar (origen, nombre))
        {
            resultado = nombre;
            final = Final::listo;
            const auto linea = informe ? textoInforme (*informe) : juce::String();
            juce::Logger::writeToLog ("lote: listo " + resultado.getFullPathName() + " (movido sin copiar)"
                                      + (linea.isNotEmpty() ? " | " + linea : juce::String()));
            salida.push_back ([r = resultado, linea] (ConsolaLote& c, double) { c.listo (r, linea); });
            return true;
        }
        if (! nombre.exists())
            break;
    }
    // The move failed for another reason: the conversion below says why, or succeeds.
    salida.pop_back();
    return false;
}

// The engine's file becomes the result: checked, converted into the promised format in a temporary of this
// run's own beside its final name, then moved there in one step that never replaces a file (a name taken
// meanwhile, by anything, moves on to the next one).
void ClipLote::entregar()
{
    resultado = archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato);
    const auto destino = resultado.getParentDirectory();
    resultado = juce::File();
    // Once per folder and run: what a killed run of this program left there.
    if (peticion.carpetasLimpias != nullptr && peticion.carpetasLimpias->addIfNotAlreadyThere (destino.getFullPathName()))
        limpiarTemporalesViejos (destino);

    // What the engine left must be a file of its own: a link (into the work folder, soon gone, or anywhere)
    // or a second name of another file is not a result.
    if (! archivoSoloSuyo (origen))
    {
        juce::Logger::writeToLog ("lote: resultado no entregado: no es un archivo normal con un solo nombre");
        return fallar (mensajeResultadoInservible());
    }

    if (moverSinCopiar (destino))
        return;

    int error = 0;
    auto temporal = Temporal::crear (destino, error);
    if (temporal == nullptr)
    {
        juce::Logger::writeToLog ("lote: no se pudo crear el temporal en " + destino.getFullPathName() + " (errno " + juce::String (error) + ")");
        return fallar (sinGuardar (destino, error));
    }

    juce::String nota;
    FalloResultado fallo;
    double ganancia = 1.0;
    salida.push_back ([] (ConsolaLote& c, double) { c.progreso (1.0, texto ("Guardando el resultado…", "Saving the result…"), -1.0); });
    const bool escrito = escribirConvertido (origen, *temporal, contenedorDeNombre (archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato)),
                                             clip, peticion.seguir, &nota, &ganancia, &fallo);
    // What the engine measured on its file, moved by the gain this file needed.
    if (informe)
        informe = conGanancia (*informe, ganancia);
    if (! escrito)
    {
        temporal.reset();
        if (! peticion.seguir())
        {
            final = Final::cancelado;
            return;
        }
        juce::Logger::writeToLog ("lote: resultado no entregado: " + fallo.motivo + " (errno " + juce::String (fallo.numeroError) + ")");
        return fallar (fallo.tipo == FalloResultado::Tipo::inservible ? mensajeResultadoInservible()
                                                                      : sinGuardar (destino, fallo.numeroError));
    }
    if (nota.isNotEmpty())
        avisar (nota);
    // The app's mark, so that the result is known if it ever comes back as an input.
    if (marcarResultado (temporal->archivo()) == Marcado::fallo)
    {
        const int errorMarca = errno;   // the write or the flush that failed
        temporal.reset();
        return fallar (sinGuardar (destino, errorMarca));
    }

    // The name is chosen now, in the clips' order, so the numbering is that of a run on one core.
    auto nombre = archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato);
    for (int intento = 0; intento < 1000; ++intento)
    {
        if (temporal->colocarSinReemplazar (nombre, error))
        {
            resultado = nombre;
            final = Final::listo;
            const auto linea = informe ? textoInforme (*informe) : juce::String();
            juce::Logger::writeToLog ("lote: listo " + resultado.getFullPathName() + (linea.isNotEmpty() ? " | " + linea : juce::String()));
            salida.push_back ([r = resultado, linea] (ConsolaLote& c, double) { c.listo (r, linea); });
            return;
        }
        if (error != EEXIST)
            break;
        nombre = archivoResultadoLote (clip, peticion.carpetaSalida, peticion.formato);
    }

    temporal.reset();
    fallar (sinGuardar (destino, error));
}
