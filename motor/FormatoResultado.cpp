/*
 * Converts an engine's audio file into the container its name calls for, and judges whether such a
 * file can stand as a clip's result. Both escribirConvertido overloads wrap their output in a
 * Destino and hand it to escribirEn, which reads the source twice: picoDe scans it for the peak
 * and for samples that are not finite, then a second pass writes it in the format elegirFormato
 * picked from that peak. Header checks come before either pass, so a file of the wrong shape costs
 * no full read. The written file is closed, reopened and compared with the source before success
 * is reported. comprobarResultado runs the same header and sample checks without writing.
 */
#include "motor/FormatoResultado.h"

#include "ajustes/Idioma.h"
#include "ajustes/Numeros.h"
#include "ajustes/Numeros.h"
#include "archivos/Temporal.h"
#include "pistas/LectorSeguro.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

namespace
{
    // Frames per read, and so also how often `seguir` is asked. A file of 150000 frames goes in
    // blocks of 65536, 65536 and 18928.
    constexpr int bloque = 1 << 16;

    // The reader carries its format only as a display name, so it is matched against the names
    // JUCE's own format objects report. A reader of any other format gives ninguno.
    Contenedor contenedorDeLector (const juce::AudioFormatReader& lector)
    {
        const auto nombre = lector.getFormatName();
        if (nombre == juce::WavAudioFormat().getFormatName())   return Contenedor::wav;
        if (nombre == juce::AiffAudioFormat().getFormatName())  return Contenedor::aiff;
        if (nombre == juce::FlacAudioFormat().getFormatName())  return Contenedor::flac;
        return Contenedor::ninguno;
    }

    // Null for ninguno, which escribirEn turns into a write failure before anything is read.
    std::unique_ptr<juce::AudioFormat> formatoPara (Contenedor c)
    {
        switch (c)
        {
            case Contenedor::wav:   return std::make_unique<juce::WavAudioFormat>();
            case Contenedor::aiff:  return std::make_unique<juce::AiffAudioFormat>();
            case Contenedor::flac:  return std::make_unique<juce::FlacAudioFormat>();
            case Contenedor::ninguno: break;
        }
        return {};
    }

    // Lets a writer own a stream that outlives it: the writer deletes only this forwarder, so the file
    // can still be flushed to disk and checked once the writer has finished its header.
    class FlujoPrestado final : public juce::OutputStream
    {
    public:
        // The stream is held by reference, so it must outlive the writer that owns this forwarder.
        explicit FlujoPrestado (juce::OutputStream& f) : destino (f) {}
        void flush() override                               { destino.flush(); }
        // Seeking has to reach the real stream: a WAV writer goes back to the start to fill in the
        // sizes once it knows them.
        bool setPosition (juce::int64 p) override           { return destino.setPosition (p); }
        juce::int64 getPosition() override                  { return destino.getPosition(); }
        bool write (const void* datos, size_t n) override   { return destino.write (datos, n); }

    private:
        juce::OutputStream& destino;
    };

    // The largest absolute sample value of the whole file, and whether every sample is finite.
    struct Pico
    {
        bool leido = false;     // every block was read (and `seguir` never said no)
        bool finitas = true;
        float valor = 0.0f;
    };

    // There are four ways out, and callers must test them in this order: `cancelado`, then
    // `finitas`, then `leido`. A stop for either of the first two also leaves `leido` false, so
    // testing that first would report a read error instead. A file without frames skips the loop
    // and comes back as read, with a peak of 0.
    Pico picoDe (juce::AudioFormatReader& lector, const std::function<bool()>& seguir, bool& cancelado)
    {
        const int canales = static_cast<int> (lector.numChannels);
        juce::AudioBuffer<float> buffer (canales, bloque);
        Pico p;
        for (juce::int64 desde = 0; desde < lector.lengthInSamples; desde += bloque)
        {
            if (seguir && ! seguir())
            {
                cancelado = true;
                return p;
            }
            // The last block is cut to what is left, so the read does not run past the end and
            // bring in padding.
            const auto n = static_cast<int> (juce::jmin<juce::int64> (bloque, lector.lengthInSamples - desde));
            if (! lector.read (&buffer, 0, n, desde, true, true))
                return p;
            for (int c = 0; c < canales; ++c)
            {
                const auto* x = buffer.getReadPointer (c);
                for (int i = 0; i < n; ++i)
                {
                    // NaN fails both comparisons, so it never becomes the peak: it is caught here.
                    const float a = std::abs (x[i]);
                    // Written as a negated comparison so that infinity, which is above the largest
                    // float, and NaN both land here. One such sample ends the scan, as the file is
                    // refused whatever follows.
                    if (! (a <= std::numeric_limits<float>::max()))
                    {
                        p.finitas = false;
                        return p;
                    }
                    p.valor = juce::jmax (p.valor, a);
                }
            }
        }
        p.leido = true;
        return p;
    }

    struct PropiedadesClip
    {
        // When false, the fields below keep their zeros. motivoInservibleDe then skips the
        // comparisons with the clip, and elegirFormato sees a depth of 0, its sign for an unknown
        // one.
        bool conocidas = false;
        double frecuencia = 0.0;
        int canales = 0;
        juce::int64 fotogramas = 0;
        MuestrasDeArchivo muestras;
    };

    // Takes only what the reader knows on opening; no samples are read here.
    PropiedadesClip propiedadesDe (const juce::File& clip)
    {
        PropiedadesClip p;
        if (const auto lector = abrirLectorAudio (clip))
        {
            p.conocidas = true;
            p.frecuencia = lector->sampleRate;
            p.canales = static_cast<int> (lector->numChannels);
            p.fotogramas = lector->lengthInSamples;
            p.muestras.bits = static_cast<int> (lector->bitsPerSample);
            p.muestras.flotante = lector->usesFloatingPointData;
        }
        return p;
    }

    // The first broken rule gives the reason, in the order channels, rate, length. The limits that
    // hold without a clip come first; the comparisons with the clip run only when its own
    // properties could be read.
    std::optional<juce::String> motivoInservibleDe (const juce::AudioFormatReader& r, const PropiedadesClip& clip)
    {
        const int canales = static_cast<int> (r.numChannels);
        if (canales < 1 || canales > 8)
            return "canales: " + juce::String (canales);
        // A clip's own odd rate (a 1 kHz test tone) is fine for its result; an unknown clip's result must
        // have a rate some recording has.
        const bool comoElClip = clip.conocidas && r.sampleRate == clip.frecuencia && r.sampleRate > 0.0;
        if (! comoElClip && ! (r.sampleRate >= 8000.0 && r.sampleRate <= 384000.0))
            return "frecuencia: " + juce::String (r.sampleRate);
        // Zero frames pass only when the clip is known to have none either. With an unreadable
        // clip an empty result is refused.
        if (r.lengthInSamples < 0 || (r.lengthInSamples == 0 && ! (clip.conocidas && clip.fotogramas == 0)))
            return "fotogramas: " + juce::String (r.lengthInSamples);
        if (! clip.conocidas)
            return std::nullopt;
        if (canales != clip.canales)
            return "canales: " + juce::String (canales) + " para un clip de " + juce::String (clip.canales);
        if (r.sampleRate != clip.frecuencia)
            return "frecuencia: " + juce::String (r.sampleRate) + " para un clip a " + juce::String (clip.frecuencia);
        // The difference counts both ways. For a clip of 480000 frames the tolerance is 2400, so
        // results of 477600 to 482400 frames pass.
        if (std::abs (r.lengthInSamples - clip.fotogramas) > toleranciaFotogramas (clip.fotogramas))
            return "fotogramas: " + juce::String (r.lengthInSamples) + " para un clip de " + juce::String (clip.fotogramas);
        return std::nullopt;
    }

    // Returns false in every case, so a caller can fill in the reason and leave in one statement.
    // `fallo` may be null.
    bool fallar (FalloResultado* fallo, FalloResultado::Tipo tipo, int numeroError, const juce::String& motivo)
    {
        if (fallo != nullptr)
        {
            fallo->tipo = tipo;
            fallo->numeroError = numeroError;
            fallo->motivo = motivo;
        }
        return false;
    }

    // What escribirConvertido writes into: a file it opens itself, or a temporary it is handed.
    struct Destino
    {
        // Also the path escribirEn reopens for its final check, so it must name the same file
        // `flujo` writes to.
        juce::File archivo;
        // Not owned. Null means the file could not be opened, which escribirEn reports.
        juce::OutputStream* flujo = nullptr;
        std::function<int()> terminar;     // flushes to disk and closes; 0 or the errno
        // May be empty: the Temporal overload sets none, since there the owner drops the file.
        std::function<void()> descartar;   // removes what was written (a file opened here)
    };

    // The shared body of both escribirConvertido overloads. Nothing is written until the source
    // has passed its header check and a full scan. Each failure leaves through fallarCon, and
    // `nota` and `ganancia` are touched only on success.
    bool escribirEn (const juce::File& origen, Destino& destino, Contenedor contenedor, const juce::File& referencia,
                     const std::function<bool()>& seguir, juce::String* nota, double* ganancia, FalloResultado* fallo)
    {
        using Tipo = FalloResultado::Tipo;
        // The single way out on failure: logs the step, discards what was written if the
        // destination can do so, and fills `fallo`. Any writer must be gone before this is called,
        // because `descartar` may destroy the stream it still writes to.
        auto fallarCon = [&] (Tipo tipo, int numeroError, const juce::String& paso)
        {
            juce::Logger::writeToLog ("resultado: no se pudo escribir " + destino.archivo.getFullPathName() + " (" + paso + ")");
            if (destino.descartar)
                destino.descartar();
            return fallar (fallo, tipo, numeroError, paso);
        };

        const auto lector = abrirLectorAudio (origen);
        auto formato = formatoPara (contenedor);
        if (formato == nullptr)
            return fallarCon (Tipo::escritura, 0, "formato");
        if (lector == nullptr)
            return fallarCon (Tipo::inservible, 0, "lectura");

        const auto clip = propiedadesDe (referencia);
        if (const auto motivo = motivoInservibleDe (*lector, clip))
            return fallarCon (Tipo::inservible, 0, *motivo);

        bool cancelado = false;
        // The peak of the whole file is needed before the first sample is written: the sample
        // depth is fixed when the writer is created, and one gain must apply from start to end.
        const auto pico = picoDe (*lector, seguir, cancelado);
        if (cancelado)
            return fallarCon (Tipo::cancelado, 0, "cancelado");
        if (! pico.finitas)
            return fallarCon (Tipo::inservible, 0, "muestras que no son finitas");
        if (! pico.leido)
            return fallarCon (Tipo::inservible, 0, "lectura de las muestras");

        const auto elegido = elegirFormato (contenedor, clip.muestras.bits, clip.muestras.flotante, pico.valor);
        // Tested only after the source has been judged, so a source that is no use is reported as
        // inservible even when the destination could not be opened either.
        if (destino.flujo == nullptr)
            return fallarCon (Tipo::escritura, 0, "abrir");

        // The writer deletes the stream it is given, so it gets a forwarder and the real stream
        // stays open for `terminar`. Only `bits` is passed on: JUCE's WAV writer stores 32 bits as
        // float, which is how `flotante` takes effect.
        std::unique_ptr<juce::AudioFormatWriter> escritor (
            formato->createWriterFor (new FlujoPrestado (*destino.flujo), lector->sampleRate, lector->numChannels,
                                      elegido.bits, {}, 0));
        if (escritor == nullptr)
            return fallarCon (Tipo::escritura, 0, "escritor");

        const int canales = static_cast<int> (lector->numChannels);
        juce::AudioBuffer<float> buffer (canales, bloque);
        bool ok = true;
        // The second pass starts again from the first frame. A failed read or write clears `ok`,
        // which skips the rest of that block's work and ends the loop.
        for (juce::int64 desde = 0; desde < lector->lengthInSamples && ok; desde += bloque)
        {
            if (seguir && ! seguir())
            {
                // The writer finishes its header as it is destroyed, which needs the stream alive,
                // so it goes before fallarCon lets `descartar` close the stream.
                escritor.reset();
                return fallarCon (Tipo::cancelado, 0, "cancelado");
            }
            const auto n = static_cast<int> (juce::jmin<juce::int64> (bloque, lector->lengthInSamples - desde));
            ok = lector->read (&buffer, 0, n, desde, true, true);
            if (ok && elegido.ganancia != 1.0)
                buffer.applyGain (0, n, static_cast<float> (elegido.ganancia));
            ok = ok && escritor->writeFromAudioSampleBuffer (buffer, 0, n);
        }

        // The writer completes its header when it goes; then the data is forced to disk and what landed is
        // checked before anything is renamed into place.
        escritor.reset();
        // Called even when a block failed, so the destination is closed either way. When only a
        // block failed, the error number passed on is 0, which stands for no known cause.
        const int error = destino.terminar();
        if (! ok || error != 0)
            return fallarCon (Tipo::escritura, error, "escritura");

        // Reopened by path, as any later reader would see it. Frames and channels must match the
        // source exactly: the tolerance is for the engine's output against the clip, not for this
        // copy.
        const auto escrito = abrirLectorAudio (destino.archivo);
        if (escrito == nullptr || escrito->lengthInSamples != lector->lengthInSamples
            || escrito->numChannels != lector->numChannels)
            return fallarCon (Tipo::escritura, 0, "comprobacion");

        if (ganancia != nullptr)
            *ganancia = elegido.ganancia;
        // The gain is below 1 here, so the minus sign makes the figure a positive amount: a gain
        // of 0.7992 reads as about 1.9 dB.
        if (nota != nullptr && elegido.ganancia != 1.0)
            *nota = texto ("El resultado pasaba del nivel máximo: se bajó ", "The result went past full scale: it was lowered by ")
                  + textoDecimal (-20.0 * std::log10 (elegido.ganancia), 1)
                  + texto (" dB para que quepa en el archivo.", " dB to fit the file.");
        return true;
    }
}

juce::int64 toleranciaFotogramas (juce::int64 fotogramasClip)
{
    // Integer division rounds down, and 64 takes over for short clips: 10000 frames would give 50,
    // so 64 is used. From 13000 frames up the half percent is the larger.
    return std::max<juce::int64> (64, fotogramasClip / 200);
}

std::optional<juce::String> motivoInservible (const juce::AudioFormatReader& resultado, const juce::File& clip)
{
    return motivoInservibleDe (resultado, propiedadesDe (clip));
}

// The cheap header check comes first and spares a bad file the full read. A check stopped by
// `seguir` also returns a reason, "cancelado", so an empty result means every sample was read and
// found finite.
std::optional<juce::String> comprobarResultado (const juce::File& resultado, const juce::File& clip,
                                                const std::function<bool()>& seguir)
{
    const auto lector = abrirLectorAudio (resultado);
    if (lector == nullptr)
        return juce::String ("lectura");
    if (auto motivo = motivoInservible (*lector, clip))
        return motivo;
    bool cancelado = false;
    const auto pico = picoDe (*lector, seguir, cancelado);
    if (cancelado)
        return juce::String ("cancelado");
    if (! pico.finitas)
        return juce::String ("muestras que no son finitas");
    if (! pico.leido)
        return juce::String ("lectura de las muestras");
    return std::nullopt;
}

Contenedor contenedorDeNombre (const juce::File& archivo)
{
    if (archivo.hasFileExtension ("wav;wave"))  return Contenedor::wav;
    if (archivo.hasFileExtension ("aif;aiff"))  return Contenedor::aiff;
    if (archivo.hasFileExtension ("flac"))      return Contenedor::flac;
    return Contenedor::ninguno;
}

Contenedor contenedorDeDatos (const juce::File& archivo)
{
    const auto lector = abrirLectorAudio (archivo);
    return lector != nullptr ? contenedorDeLector (*lector) : Contenedor::ninguno;
}

// The depth is first chosen from the clip alone, then the float rules may replace it. With a
// 16-bit clip and a peak of 1.25, a WAV moves to 32-bit float at gain 1, while a FLAC stays at 16
// bits and is scaled.
FormatoEscrito elegirFormato (Contenedor destino, int bitsClip, bool clipFlotante, float pico)
{
    FormatoEscrito f;
    f.contenedor = destino;

    if (clipFlotante || bitsClip <= 0)
        f.bits = 24;
    else if (bitsClip <= 16)
        f.bits = 16;
    else
        f.bits = 24;

    const bool soloEnteros = destino != Contenedor::wav;
    if (clipFlotante && ! soloEnteros)
    {
        f.bits = 32;
        f.flotante = true;
    }

    // A peak of exactly 1 still counts as fitting and changes nothing.
    if (pico > 1.0f)
    {
        if (soloEnteros)
        {
            // Aims just under full scale. A peak of 1.25 gives a gain of 0.7992, which brings that
            // peak to 0.999.
            f.ganancia = 0.999 / static_cast<double> (pico);
        }
        else
        {
            f.bits = 32;
            f.flotante = true;
        }
    }
    return f;
}

MuestrasDeArchivo muestrasDe (const juce::File& archivo)
{
    MuestrasDeArchivo m;
    if (const auto lector = abrirLectorAudio (archivo))
    {
        m.bits = static_cast<int> (lector->bitsPerSample);
        m.flotante = lector->usesFloatingPointData;
    }
    return m;
}

bool escribirConvertido (const juce::File& origen, const juce::File& copia, Contenedor contenedor,
                         const juce::File& referencia, const std::function<bool()>& seguir, juce::String* nota,
                         double* ganancia, FalloResultado* fallo)
{
    // FileOutputStream opens an existing file at its end, so an old copy has to go first or the
    // new data would follow it. `origen` must be another file, as it is opened only after this.
    copia.deleteFile();
    auto flujo = std::make_unique<juce::FileOutputStream> (copia, 1 << 16);
    Destino destino;
    destino.archivo = copia;
    destino.flujo = flujo->openedOk() ? flujo.get() : nullptr;
    // These callbacks hold references to locals, which is sound because escribirEn runs them
    // before this function returns. The status must be read before the reset that destroys the
    // stream. It tells only that something failed, so EIO stands in as the number.
    destino.terminar = [&flujo]
    {
        // FileOutputStream::flush syncs on POSIX; its status keeps the first failure.
        flujo->flush();
        const bool fallida = flujo->getStatus().failed();
        flujo.reset();
        return fallida ? EIO : 0;
    };
    // The stream is closed before the file is deleted. After `terminar` it is already null, and
    // the reset does nothing.
    destino.descartar = [&flujo, &copia]
    {
        flujo.reset();
        copia.deleteFile();
    };
    return escribirEn (origen, destino, contenedor, referencia, seguir, nota, ganancia, fallo);
}

bool escribirConvertido (const juce::File& origen, Temporal& copia, Contenedor contenedor,
                         const juce::File& referencia, const std::function<bool()>& seguir, juce::String* nota,
                         double* ganancia, FalloResultado* fallo)
{
    Destino destino;
    destino.archivo = copia.archivo();
    destino.flujo = &copia.flujo();
    // Closing is left to the Temporal, which also supplies the error number when it fails.
    destino.terminar = [&copia] { return copia.cerrar() ? 0 : copia.error(); };
    return escribirEn (origen, destino, contenedor, referencia, seguir, nota, ganancia, fallo);
}
