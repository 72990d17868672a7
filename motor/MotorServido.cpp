/*
 * Keeps one long-lived engine process per application process and feeds it jobs as text lines.
 * Owners queue a Pedido with `enviar` and collect its lines with `esperar`; the thread in `run`
 * takes the locks, starts the engine, moves jobs from `pendientes` to `enVuelo` and routes each
 * tagged output line back to its job. Only that thread touches the engine, its line reader and the
 * locks. `candado` guards the two queues, each Pedido has its own mutex, and where both are held
 * `candado` is taken first.
 */
#include "motor/MotorServido.h"

#include "ajustes/Instalacion.h"
#include "ajustes/Nucleos.h"
#include "ajustes/Preferencias.h"
#include "motor/Trabajo.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace
{
    // Static inside a function, so it is built on first use, whatever the order in which other
    // files initialise.
    std::mutex& candadoRegistro()
    {
        static std::mutex m;
        return m;
    }

    // Weak on purpose: the registry does not keep the server alive, so it goes when its last
    // holder lets go. Read and written only under `candadoRegistro`.
    std::weak_ptr<MotorServido>& registro()
    {
        static std::weak_ptr<MotorServido> r;
        return r;
    }

    // Used only for differences between two readings, not as a time of day.
    double ahoraMs()    { return juce::Time::getMillisecondCounterHiRes(); }

    // A job line the engine keeps for its job before the owner reads it: progress beyond this is dropped
    // (the owner only needs the latest), every other line is kept.
    constexpr size_t maximoPendientes = 4096;

    // How long a waiting instance that never takes the lock (stopped, stuck) is let go first.
    constexpr double cederComoMucho = 5000.0;

    // Appends `texto` as a JSON string. Control bytes must be escaped because an order is one
    // line: a raw line feed in a file name would cut it in two. UTF-8 bytes above 0x7f pass
    // unchanged.
    void anadirJson (std::string& s, const juce::String& texto)
    {
        s += '"';
        for (const auto c : std::string (texto.toRawUTF8()))
        {
            // Where char is signed, a byte such as 0xc3 would be negative, count as a control byte
            // and index `hex` out of range.
            const auto b = static_cast<unsigned char> (c);
            if (c == '"' || c == '\\')
            {
                s += '\\';
                s += c;
            }
            else if (b < 0x20 || b == 0x7f)
            {
                static const char hex[] = "0123456789abcdef";
                s += "\\u00";
                s += hex[b >> 4];
                s += hex[b & 15];
            }
            else
            {
                s += c;
            }
        }
        s += '"';
    }
}

//==============================================================================
bool MotorServido::Pedido::esperar (int esperaMs, std::vector<juce::String>& lineas)
{
    // Waits at most once, so it may return early with no lines, for instance when `enTurno`
    // changes the state; the owner calls again until it returns true. Final lines are stored
    // before `fin` is set and both are read under one lock, so the call that returns true also
    // delivers the last line.
    std::unique_lock<std::mutex> l (candado);
    if (recibidas.empty() && ! fin)
        aviso.wait_for (l, std::chrono::milliseconds (esperaMs));
    for (auto& r : recibidas)
        lineas.push_back (std::move (r));
    recibidas.clear();
    return fin;
}

bool MotorServido::Pedido::esperandoTurno() const
{
    const std::lock_guard<std::mutex> l (candado);
    return turno;
}

bool MotorServido::Pedido::terminado() const
{
    const std::lock_guard<std::mutex> l (candado);
    return fin;
}

bool MotorServido::Pedido::motorCaido() const
{
    const std::lock_guard<std::mutex> l (candado);
    return caido;
}

int MotorServido::Pedido::errorDeCandado() const
{
    // `fallarPorCandado` stores this before it ends the job, so an owner that has seen the end
    // reads the final value.
    const std::lock_guard<std::mutex> l (candado);
    return candadoInutil;
}

//==============================================================================
std::shared_ptr<MotorServido> MotorServido::obtener()
{
    // Held over both the lookup and the creation, so two simultaneous callers cannot start two
    // servers.
    const std::lock_guard<std::mutex> l (candadoRegistro());
    if (auto s = registro().lock())
        return s;
    std::shared_ptr<MotorServido> nuevo (new MotorServido());
    registro() = nuevo;
    nuevo->startThread();
    return nuevo;
}

std::shared_ptr<MotorServido> MotorServido::existente()
{
    // Unlike `obtener`, gives nullptr rather than starting a server.
    const std::lock_guard<std::mutex> l (candadoRegistro());
    return registro().lock();
}

MotorServido::MotorServido() : juce::Thread ("velora-servicio") {}

MotorServido::~MotorServido()
{
    // The flag goes up before the wake-up, so the woken thread sees it. A notification that falls
    // between two waits costs little, as those waits are timed. The join must finish before the
    // members are destroyed, since `run` still uses them while it stops the engine.
    signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> l (candado);
        hayTrabajo.notify_all();
    }
    // The engine has no jobs left by now (each job keeps its server): it ends at end of input, or is stopped.
    waitForThreadToExit (-1);
}

// Job 7 with the arguments "a b" and "c" becomes `TRABAJO 7 ["a b", "c"]` and a line feed, which
// ends the order.
std::string MotorServido::lineaTrabajo (int id, const juce::StringArray& argumentos)
{
    std::string s = "TRABAJO " + std::to_string (id) + " [";
    for (int i = 0; i < argumentos.size(); ++i)
    {
        if (i > 0)
            s += ", ";
        anadirJson (s, argumentos[i]);
    }
    s += "]\n";
    return s;
}

std::shared_ptr<MotorServido::Pedido> MotorServido::enviar (const juce::StringArray& argumentos, bool mezcla,
                                                            const std::vector<std::string>& entorno)
{
    // Its fields can be filled without its mutex because no other thread knows the job until it is
    // queued.
    auto p = std::make_shared<Pedido>();
    p->mezcla = mezcla;
    p->entorno = entorno;

    const std::lock_guard<std::mutex> l (candado);
    p->numero = siguienteId;
    // Goes back to 1 after 2147483646, before the int can overflow. The largest number has ten
    // digits, the most that `lineaDelMotor` accepts in a tag.
    siguienteId = siguienteId >= 2147483646 ? 1 : siguienteId + 1;
    p->orden = lineaTrabajo (p->numero, argumentos);
    // Takes over the waiting state of the queue, so the owner of a new job need not wait for the
    // next `enTurno` to learn that another instance has the engine.
    p->turno = ! pendientes.empty() && pendientes.back()->turno;

    // A remix finishes a clip already under way: it goes before the clips that wait.
    if (mezcla)
    {
        // Remixes keep their own order: M2 added to [M1, C1, C2] gives [M1, M2, C1, C2]. With no
        // clip waiting, the search yields the end.
        auto primeraClip = std::find_if (pendientes.begin(), pendientes.end(), [] (const auto& x) { return ! x->mezcla; });
        pendientes.insert (primeraClip, p);
    }
    else
    {
        pendientes.push_back (p);
    }
    hayTrabajo.notify_all();
    return p;
}

void MotorServido::cancelar (const std::shared_ptr<Pedido>& pedido)
{
    const std::lock_guard<std::mutex> l (candado);
    // A job still queued was never seen by the engine and ends here at once. One in flight is only
    // flagged, and `atenderCancelaciones` writes the order from the server's thread. On a job that
    // has already ended the flag has no effect, as only `enVuelo` is examined.
    const auto enCola = std::find (pendientes.begin(), pendientes.end(), pedido);
    if (enCola != pendientes.end())
    {
        pendientes.erase (enCola);
        terminar (pedido, false);
        return;
    }
    {
        const std::lock_guard<std::mutex> lp (pedido->candado);
        pedido->cancelar = true;
    }
    hayTrabajo.notify_all();
}

int MotorServido::arranques() const
{
    const std::lock_guard<std::mutex> l (candado);
    return motoresArrancados;
}

//==============================================================================
void MotorServido::terminar (const std::shared_ptr<Pedido>& p, bool caido)
{
    {
        // The caller holds `candado` but must not hold this job's mutex, which is locked here and
        // is not recursive. All the outcome fields change together, so an owner never sees `fin`
        // without its cause.
        const std::lock_guard<std::mutex> l (p->candado);
        p->fin = true;
        p->caido = caido;
        p->turno = false;
    }
    p->aviso.notify_all();
}

void MotorServido::fallarPorCandado (int numeroError)
{
    juce::Logger::writeToLog ("motor servido: el candado no se puede usar: " + CandadoMotor::archivo().getFullPathName()
                              + " (errno " + juce::String (numeroError) + ")");
    // No engine died here, so the jobs end with `caido` false and the errno tells the owners why.
    const std::lock_guard<std::mutex> l (candado);
    for (auto& p : pendientes)
    {
        {
            const std::lock_guard<std::mutex> lp (p->candado);
            p->candadoInutil = numeroError;
        }
        terminar (p, false);
    }
    pendientes.clear();
}

void MotorServido::enTurno (bool esperando)
{
    const std::lock_guard<std::mutex> l (candado);
    for (auto& p : pendientes)
    {
        bool cambia = false;
        {
            const std::lock_guard<std::mutex> lp (p->candado);
            // `run` repeats this call on every pass while it waits, so only owners whose state
            // really changed are woken.
            cambia = p->turno != esperando;
            p->turno = esperando;
        }
        if (cambia)
            p->aviso.notify_all();
    }
}

// Takes the mutex shared with the other jobs of this process, then the machine-wide lock, and
// keeps both or neither. It does not block for long, so `run` can go on checking for exit and for
// an empty queue.
bool MotorServido::tomarCandados()
{
    if (candadoMaquina.tomado())
        return true;

    // An instance that has waited longer goes first, unless it never takes its turn.
    if (CandadoMotor::otroEspera (espera))
    {
        // The clock starts at the first refusal. For the next 5000 ms this instance stands back;
        // after that it competes for the lock even if the other is still announced. The count
        // restarts when nobody is ahead or the lock is won.
        if (cedidoDesdeMs == 0.0)
            cedidoDesdeMs = ahoraMs();
        if (ahoraMs() - cedidoDesdeMs < cederComoMucho)
            return false;
    }
    else
    {
        cedidoDesdeMs = 0.0;
    }

    if (! tengoMutex)
    {
        if (! Trabajo::unoPorProceso().try_lock())
            return false;
        tengoMutex = true;
    }
    if (candadoMaquina.entrar (100))
    {
        cedidoDesdeMs = 0.0;
        // This turn's place in the queue: an instance that waited is not put back behind those that came
        // after it before it has done one job.
        turnoDesde = espera.anunciada() ? espera.momento() : 0;
        // `repartir` reads this pair: until one job is done it yields only to instances that
        // waited since before `turnoDesde`, and 0 means this one did not wait. The moment must be
        // read here because `run` withdraws the marker right after.
        unoHecho = false;
        return true;
    }
    // Kept while another instance has the machine, this mutex would hold up the other jobs of this
    // process for nothing.
    Trabajo::unoPorProceso().unlock();
    tengoMutex = false;
    return false;
}

void MotorServido::soltarCandados()
{
    // Released in the reverse order of taking. `run` also calls this on every idle pass with
    // nothing held, so `tengoMutex` must guard the unlock: releasing a mutex one does not own is
    // undefined.
    candadoMaquina.salir();
    if (tengoMutex)
        Trabajo::unoPorProceso().unlock();
    tengoMutex = false;
}

bool MotorServido::arrancar()
{
    // `nice` lowers the engine's priority, and -I makes Python ignore its environment variables
    // and the user's own packages.
    juce::StringArray args { "/usr/bin/nice", "-n", "10", archivoPython().getFullPathName(), "-I",
                             archivoScript().getFullPathName(), "--servir" };
    const int nucleos = nucleosParaMotor (nucleosGuardados());
    if (motorAdmiteNucleos())
        args.addArray ({ "--nucleos", juce::String (nucleos) });

    std::vector<std::string> entorno;
    {
        const std::lock_guard<std::mutex> l (candado);
        // A process gets its environment once, at its start, so the first waiting job supplies it.
        // If that job was cancelled meanwhile and the queue is empty, the environment of the
        // previous start is used again.
        entorno = pendientes.empty() ? entornoArranque : pendientes.front()->entorno;
        entornoArranque = entorno;
    }

    motor = std::make_unique<ProcesoMotor>();
    juce::Logger::writeToLog ("motor servido: " + args.joinIntoString (" "));
    if (! motor->iniciar (args, entorno, true))
    {
        // A null `motor` is how the rest of the class knows that there is no engine, so a failed
        // start must not leave the object behind.
        motor.reset();
        return false;
    }
    {
        const std::lock_guard<std::mutex> l (candado);
        ++motoresArrancados;
    }
    // State of the previous engine must not leak into this one: no job is sent until it says
    // SIRVIENDO, and a half-read line of the old one is dropped.
    sirviendo = false;
    cediendo = false;
    // At least 1, or `repartir` would never send anything.
    capacidad = juce::jmax (1, nucleos);
    lector = LectorLineas();
    lineasSueltas = 0;
    ultimoErrorSuelto = {};
    return true;
}

void MotorServido::pararMotor()
{
    if (motor == nullptr)
        return;
    // End of input: a serving engine finishes what it has (nothing, here) and exits.
    motor->cerrarEntrada();
    // The engine gets two seconds to leave by itself. Its output is read meanwhile, because a
    // process blocked on a full pipe could not exit. `candado` must be free during this loop, as
    // `lineaDelMotor` takes it.
    const auto limite = ahoraMs() + 2000.0;
    char bloque[4096];
    while (ahoraMs() < limite && ! motor->terminado())
    {
        const int n = motor->leer (bloque, static_cast<int> (sizeof (bloque)), 20);
        if (n > 0)
            lector.anadir (bloque, static_cast<size_t> (n), [this] (const juce::String& l) { lineaDelMotor (l); });
        else if (n == ProcesoMotor::finDeSalida)
            juce::Thread::sleep (10);
    }
    motor->matar();
    motor.reset();
    sirviendo = false;
    cediendo = false;

    // Anything it still had is over for good.
    const std::lock_guard<std::mutex> l (candado);
    // Empty when the engine is handed over between clips; on shutdown it may still hold jobs,
    // whose owners must not wait for ever.
    for (auto& p : enVuelo)
        terminar (p, true);
    enVuelo.clear();
}

// A tagged line belongs to a job: "@7 PROGRESO 40" reaches job 7 as "PROGRESO 40". Untagged lines
// concern the engine itself: its readiness, its last error, or text for the log.
void MotorServido::lineaDelMotor (const juce::String& leida)
{
    const auto linea = leida.trim();
    if (linea.startsWithChar ('@'))
    {
        const auto etiqueta = linea.substring (1).upToFirstOccurrenceOf (" ", false, false);
        const auto resto = linea.fromFirstOccurrenceOf (" ", false, false).trim();
        // Ten digits at most, so the 64-bit conversion below cannot overflow.
        if (etiqueta.isEmpty() || etiqueta.length() > 10 || ! etiqueta.containsOnly ("0123456789"))
            return;
        const auto id = etiqueta.getLargeIntValue();

        const std::lock_guard<std::mutex> l (candado);
        const auto p = std::find_if (enVuelo.begin(), enVuelo.end(), [id] (const auto& x) { return x->numero == id; });
        if (p == enVuelo.end())
            return;   // a job that already ended, or one this server never sent
        // A copy of the pointer, because erasing `p` from `enVuelo` further down would leave the
        // iterator dangling before `terminar` is called.
        const auto pedido = *p;

        // Both end the job, but FIN is only a mark and is not handed on, while the LISTO line is
        // stored for the owner first.
        const bool final = resto == "FIN" || resto.startsWith ("LISTO");
        {
            const std::lock_guard<std::mutex> lp (pedido->candado);
            if (resto != "FIN" && (pedido->recibidas.size() < maximoPendientes || ! resto.startsWith ("PROGRESO")))
                pedido->recibidas.push_back (resto);
        }
        pedido->aviso.notify_all();
        if (final)
        {
            enVuelo.erase (p);
            terminar (pedido, false);
            // One finished job proves that this engine can serve, so earlier failures no longer
            // count, and the turn won by waiting is used up.
            caidasSeguidas = 0;
            unoHecho = true;
        }
        return;
    }

    if (linea.startsWith ("SIRVIENDO"))
    {
        sirviendo = true;
        return;
    }
    if (linea.startsWith ("ERROR "))
        ultimoErrorSuelto = linea.substring (6);
    // At most 40 lines per engine and 300 characters each, so a talkative engine cannot flood the
    // log.
    if (lineasSueltas < 40)
    {
        ++lineasSueltas;
        juce::Logger::writeToLog ("motor servido dice: " + linea.substring (0, 300));
    }
}

// Needs a running engine and may leave `motor` null, so `run` tests it afterwards. The read with
// its short wait is also what paces the main loop.
void MotorServido::leerSalida()
{
    char bloque[4096];
    const int n = motor->leer (bloque, static_cast<int> (sizeof (bloque)), 20);
    if (n > 0)
    {
        lector.anadir (bloque, static_cast<size_t> (n), [this] (const juce::String& l) { lineaDelMotor (l); });
        return;
    }
    if (! motor->terminado())
    {
        // The output is closed but the process has not gone yet; the sleep keeps the loop from
        // spinning until it has.
        if (n == ProcesoMotor::finDeSalida)
            juce::Thread::sleep (20);
        return;
    }
    // What it wrote just before it went may still be in the pipe.
    for (int leidos = 0; leidos < (1 << 20);)
    {
        // A LISTO found here still ends its job properly, before `motorCaido` marks the rest as
        // lost. The limit of 1048576 bytes keeps a pipe that never runs dry from holding the
        // thread.
        const int m = motor->leer (bloque, static_cast<int> (sizeof (bloque)), 0);
        if (m <= 0)
            break;
        lector.anadir (bloque, static_cast<size_t> (m), [this] (const juce::String& l) { lineaDelMotor (l); });
        leidos += m;
    }
    motorCaido ("el motor servido terminó");
}

// Call it without `candado`, which it takes itself. On return `motor` is null, and callers must
// stop using it.
void MotorServido::motorCaido (const juce::String& causa)
{
    int caidos = 0;
    {
        const std::lock_guard<std::mutex> l (candado);
        caidos = static_cast<int> (enVuelo.size());
    }
    juce::Logger::writeToLog ("motor servido: " + causa + " (" + juce::String (caidos) + " trabajos sin terminar)");
    if (motor != nullptr)
    {
        motor->matar();
        motor.reset();
    }
    sirviendo = false;
    cediendo = false;
    ++caidasSeguidas;

    const std::lock_guard<std::mutex> l (candado);
    // Only jobs already sent are lost; those still queued stay for the engine that `run` starts
    // next.
    for (auto& p : enVuelo)
        terminar (p, true);
    enVuelo.clear();

    // An engine that cannot serve at all (it dies before any job ends, again and again) fails the rest too,
    // with what it said.
    if (caidasSeguidas >= 3)
    {
        for (auto& p : pendientes)
        {
            if (ultimoErrorSuelto.isNotEmpty())
            {
                // Stored before `terminar`, so the owner receives the reason together with the
                // end.
                const std::lock_guard<std::mutex> lp (p->candado);
                p->recibidas.push_back ("ERROR " + ultimoErrorSuelto);
            }
            terminar (p, true);
        }
        pendientes.clear();
        caidasSeguidas = 0;
    }
}

// Jobs are picked under the lock but the orders are written after it is released: a slow pipe
// would otherwise block `enviar` and `cancelar` in the owners' threads.
void MotorServido::atenderCancelaciones()
{
    std::vector<std::shared_ptr<Pedido>> avisar;
    bool sinRespuesta = false;
    {
        const std::lock_guard<std::mutex> l (candado);
        for (auto& p : enVuelo)
        {
            const std::lock_guard<std::mutex> lp (p->candado);
            // The order goes out once. On later passes the other branch measures how long the
            // engine has taken, and beyond `esperaCancelarMs` the whole engine is given up, which
            // also ends its other jobs as fallen.
            if (p->cancelar && ! p->cancelEnviado)
            {
                p->cancelEnviado = true;
                p->cancelMs = ahoraMs();
                avisar.push_back (p);
            }
            else if (p->cancelEnviado && ahoraMs() - p->cancelMs > esperaCancelarMs)
            {
                sinRespuesta = true;
            }
        }
    }
    for (auto& p : avisar)
        if (! motor->escribir ("CANCELAR " + std::to_string (p->numero) + "\n", 1000))
        {
            motorCaido ("el motor servido no recibe órdenes");
            return;
        }
    if (sinRespuesta)
        motorCaido ("el motor servido no terminó un trabajo cancelado");
}

void MotorServido::repartir()
{
    for (;;)
    {
        std::shared_ptr<Pedido> p;
        {
            const std::lock_guard<std::mutex> l (candado);
            // Jobs in flight never exceed `capacidad`, the number of cores with a minimum of 1.
            if (pendientes.empty() || static_cast<int> (enVuelo.size()) >= capacidad)
                return;
            p = pendientes.front();
            // Remixes skip the hand-over checks, so they are still sent while the engine is being
            // given up. They stand at the front of the queue, so a waiting clip does not hide one.
            if (! p->mezcla)
            {
                if (cediendo)
                    return;
                // Between two clips: an instance waiting for the lock goes first (looked for at most every
                // 100 ms; the look lists a folder).
                if (ahoraMs() - ultimaMiradaMs >= 100.0)
                {
                    ultimaMiradaMs = ahoraMs();
                    // If this instance waited since T and has done no job yet, only those waiting
                    // since before T count. After one job, or if it never waited, the limit is the
                    // largest value and any waiting instance counts.
                    if (CandadoMotor::otroEsperaDesdeAntes (unoHecho || turnoDesde == 0
                                                                ? std::numeric_limits<juce::int64>::max() : turnoDesde))
                    {
                        juce::Logger::writeToLog ("motor servido: otra instancia espera; se le cede el motor");
                        cediendo = true;
                        return;
                    }
                }
            }
            // The job changes queue under a single lock, so `cancelar` always finds it in one of
            // the two. The write comes after the lock is released because it may take a while.
            pendientes.pop_front();
            enVuelo.push_back (p);
            const std::lock_guard<std::mutex> lp (p->candado);
            p->enviado = true;
            p->turno = false;
        }
        if (! motor->escribir (p->orden, 2000))
        {
            {
                // Not delivered: it goes back to the front for the next engine.
                const std::lock_guard<std::mutex> l (candado);
                // Has to leave `enVuelo` before `motorCaido`, which would otherwise end it as
                // lost.
                enVuelo.erase (std::remove (enVuelo.begin(), enVuelo.end(), p), enVuelo.end());
                pendientes.push_front (p);
            }
            motorCaido ("el motor servido no recibe trabajos");
            return;
        }
    }
}

// Each pass either works towards an engine or serves the one it has. Without one: wait for a job,
// take the locks, start. With one: read, cancel, send, then see whether to hand over. Every step
// that can lose the engine is followed by a null check.
void MotorServido::run()
{
    while (! threadShouldExit())
    {
        if (motor == nullptr)
        {
            bool hay = false;
            {
                std::unique_lock<std::mutex> l (candado);
                hay = ! pendientes.empty();
                if (! hay)
                {
                    // Nothing to run: the locks (and any marker) go until there is.
                    l.unlock();
                    // Done with `candado` released, so owners can queue jobs meanwhile. A job
                    // added before the wait begins is noticed at the latest when the 100 ms run
                    // out.
                    soltarCandados();
                    espera.retirar();
                    l.lock();
                    hayTrabajo.wait_for (l, std::chrono::milliseconds (100));
                    continue;
                }
            }
            if (! tomarCandados())
            {
                // A lock file that cannot be opened is no other instance's: waiting would never end.
                if (candadoMaquina.error() != 0)
                {
                    fallarPorCandado (candadoMaquina.error());
                    continue;
                }
                // Announced only after a failed attempt. The marker gives this instance its place
                // among those waiting, and the timed wait leads to the next attempt.
                espera.anunciar();
                enTurno (true);
                std::unique_lock<std::mutex> l (candado);
                hayTrabajo.wait_for (l, std::chrono::milliseconds (200));
                continue;
            }
            espera.retirar();
            enTurno (false);
            if (! arrancar())
            {
                juce::Logger::writeToLog ("motor servido: no se pudo iniciar");
                const std::lock_guard<std::mutex> l (candado);
                for (auto& p : pendientes)
                {
                    {
                        const std::lock_guard<std::mutex> lp (p->candado);
                        // The words "No such file" matter: they match the missing-file rule in
                        // `mensajeDeError`.
                        p->recibidas.push_back ("ERROR No such file: el motor no se pudo iniciar");
                    }
                    terminar (p, true);
                }
                pendientes.clear();
            }
            continue;
        }

        leerSalida();
        // `leerSalida` may have found the engine gone; the steps below use `motor` without
        // checking it.
        if (motor == nullptr)
            continue;
        atenderCancelaciones();
        if (motor == nullptr)
            continue;
        if (sirviendo)
            repartir();
        if (motor == nullptr)
            continue;

        bool vacio = false, sinPendientes = false;
        {
            const std::lock_guard<std::mutex> l (candado);
            vacio = enVuelo.empty();
            sinPendientes = pendientes.empty();
        }
        // Idle while its holder waits for more (a queue whose clip is being adjusted): an instance waiting for
        // the lock gets it now, not when the holder's next clip comes.
        if (vacio && sinPendientes && ! cediendo && ahoraMs() - ultimaMiradaMs >= 100.0)
        {
            ultimaMiradaMs = ahoraMs();
            if (CandadoMotor::otroEsperaDesdeAntes (std::numeric_limits<juce::int64>::max()))
                cediendo = true;
        }
        // Handing over waits until the jobs in flight have ended. The engine is stopped before the
        // locks are released, so two instances do not run engines at the same time.
        if (cediendo && vacio)
        {
            juce::Logger::writeToLog ("motor servido: parado entre dos clips para otra instancia");
            pararMotor();
            soltarCandados();
            // Waits with its own marker, after the one it let go.
            espera.anunciar();
        }
    }

    // The same order on exit: engine first, then locks, then the marker. Jobs still queued end as
    // fallen, so no owner is left waiting.
    pararMotor();
    soltarCandados();
    espera.retirar();
    const std::lock_guard<std::mutex> l (candado);
    for (auto& p : pendientes)
        terminar (p, true);
    pendientes.clear();
}
