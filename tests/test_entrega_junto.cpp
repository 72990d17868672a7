// The engine's folder beside a result, the clip as the engine reads it, and putting what the engine left there
// into place: checked, moved by one rename (the same file, no copy), never over anything for a new result,
// over the clip in one step for the editor; on any failure or cancel, nothing changes.
#include "archivos/CarpetaMotor.h"
#include "archivos/EntradaMotor.h"
#include "archivos/EntregaJunto.h"
#include "archivos/MarcaResultado.h"
#include "archivos/NombreLibre.h"
#include "archivos/Temporal.h"
#include "motor/FormatoResultado.h"
#include "tests/Temporales.h"
#include "tests/Usuario.h"
#include "tests/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // An audio file of `frames` frames at 48 kHz, `canales` channels, through JUCE's writer for `formato`.
    void escribir (const juce::File& f, juce::AudioFormat& formato, int bits, int canales, int frames, float valor = 0.1f)
    {
        juce::AudioBuffer<float> b (canales, std::max (frames, 1));
        for (int c = 0; c < canales; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, valor * std::sin (0.01f * static_cast<float> (i + c)));
        f.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (formato.createWriterFor (new juce::FileOutputStream (f), 48000.0,
                                                                             static_cast<unsigned int> (canales), bits, {}, 0));
        ASSERT_NE (w, nullptr);
        if (frames > 0)
            w->writeFromAudioSampleBuffer (b, 0, frames);
    }

    void wavFlotante (const juce::File& f, int canales, int frames, float valor = 0.1f)
    {
        juce::WavAudioFormat wav;
        escribir (f, wav, 32, canales, frames, valor);
    }

    unsigned long long nodo (const juce::File& f)
    {
        struct stat st {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 ? static_cast<unsigned long long> (st.st_ino) : 0;
    }

    // A clip, the engine's folder beside it and the engine's result in that folder.
    struct Junto
    {
        Junto()
        {
            clips.createDirectory();
            wavFlotante (clip, 2, 4800);
            int error = 0;
            lugar = CarpetaMotor::crear (clips, error);
            resultado = lugar != nullptr ? lugar->archivo ("resultado.wav") : juce::File();
        }

        juce::File nombreNuevo() const   { return primerNombreLibre (clips, "voz (Velora Voice)", ".wav"); }

        Usuario u;
        juce::File clips = u.archivo ("clips");
        juce::File clip = clips.getChildFile ("voz.wav");
        std::shared_ptr<CarpetaMotor> lugar;
        juce::File resultado;
    };
}

TEST (CarpetaMotor, EsNuevaPrivadaYSeVaConTodoLoQueTiene)
{
    Usuario u;
    const auto carpeta = u.archivo ("clips");
    carpeta.createDirectory();
    const auto fuera = u.crear ("fuera/intacto.txt", "no se toca");

    int error = 0;
    auto a = CarpetaMotor::crear (carpeta, error);
    auto b = CarpetaMotor::crear (carpeta, error);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a->carpeta(), b->carpeta());
    EXPECT_TRUE (Temporal::esNombreTemporal (a->carpeta().getFileName())) << a->carpeta().getFileName();
    struct stat st {};
    ASSERT_EQ (::stat (a->carpeta().getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);

    // What an engine may leave there: a read-only copy, a subfolder, a link to a file outside.
    const auto copia = a->archivo ("clip/voz.wav");
    copia.getParentDirectory().createDirectory();
    copia.replaceWithText ("copia");
    ::chmod (copia.getFullPathName().toRawUTF8(), 0400);
    ASSERT_TRUE (fuera.createSymbolicLink (a->archivo ("enlace"), false));
    const auto ruta = a->carpeta();
    a.reset();
    EXPECT_FALSE (ruta.exists());
    EXPECT_EQ (fuera.loadFileAsString(), "no se toca") << "a link is removed, never followed";

    // It cannot be made where nothing can be written.
    EXPECT_EQ (CarpetaMotor::crear (u.archivo ("no-existe"), error), nullptr);
    EXPECT_EQ (error, ENOENT);
}

TEST (CarpetaMotor, LaDeUnaEjecucionMatadaSeQuitaYNadaMas)
{
    Usuario u;
    const auto carpeta = u.archivo ("clips");
    carpeta.createDirectory();
    const auto propio = nombreTemporalNuevo();   // ".<pid>-<start>-<n>-<host>.velora-tmp"
    const auto maquina = propio.fromFirstOccurrenceOf ("-", false, false).fromFirstOccurrenceOf ("-", false, false)
                               .fromFirstOccurrenceOf ("-", false, false);
    const auto muerta = carpeta.getChildFile (".2147483000-12345-1-" + maquina);
    ASSERT_TRUE (muerta.getChildFile ("clip/voz.wav").create().wasOk());
    int error = 0;
    const auto viva = CarpetaMotor::crear (carpeta, error);
    ASSERT_NE (viva, nullptr);
    const auto delUsuario = carpeta.getChildFile ("mis cosas.velora-tmp");
    ASSERT_TRUE (delUsuario.createDirectory().wasOk());

    EXPECT_EQ (limpiarTemporalesViejos (carpeta), 1);
    EXPECT_FALSE (muerta.exists());
    EXPECT_TRUE (viva->carpeta().isDirectory());
    EXPECT_TRUE (delUsuario.isDirectory());
}

TEST (EntradaMotor, LaCopiaCuandoSePuedePagarYSiNoElClipComprobado)
{
    Usuario u;
    const auto clip = u.archivo ("clips/voz.wav");
    clip.getParentDirectory().createDirectory();
    wavFlotante (clip, 1, 4800);
    const auto antes = bytes (clip);
    const auto copia = u.archivo ("copias/voz.wav");
    copia.getParentDirectory().createDirectory();
    int error = 0;
    const bool comparte = clonarParaElMotor (clip, u.archivo ("copias/prueba.wav"), error);

    // What a copy may cost: the clip's audio in 24-bit samples (a header's room over).
    EXPECT_EQ (copiaAsumible (48000, 2), 48000 * 2 * 3 + 65536);
    EXPECT_EQ (copiaAsumible (0, 2), 0);

    // A copy where the budget has room for it: shared blocks at once, or a copy still to make.
    auto l = elegirLectura (clip, copia, clip.getSize());
    EXPECT_EQ (l.ruta, copia);
    EXPECT_EQ (l.como, comparte ? LecturaDelMotor::Como::compartida : LecturaDelMotor::Como::porCopiar);
    if (l.como == LecturaDelMotor::Como::porCopiar)
    {
        ASSERT_TRUE (copiarParaElMotor (clip, copia, error));
    }
    EXPECT_TRUE (bytes (copia) == antes);
    EXPECT_TRUE (clipIntacto (l, clip));
    copia.deleteFile();

    // Where a copy does not fit the budget and cannot be shared, the clip itself, known by its fingerprint.
    l = elegirLectura (clip, copia, clip.getSize() - 1);
    EXPECT_EQ (l.como, comparte ? LecturaDelMotor::Como::compartida : LecturaDelMotor::Como::enSitio);
    if (l.como == LecturaDelMotor::Como::enSitio)
    {
        EXPECT_EQ (l.ruta, clip);
        EXPECT_FALSE (copia.exists());
        EXPECT_TRUE (clipIntacto (l, clip));

        // Written with the same bytes, touched back to its old time, replaced by a copy of itself: each is
        // another file now.
        const auto sigueIgual = [&] (const std::function<void()>& cambio)
        {
            const auto otra = elegirLectura (clip, copia, 0);
            cambio();
            return clipIntacto (otra, clip);
        };
        EXPECT_FALSE (sigueIgual ([&] { clip.replaceWithData (antes.getData(), antes.getSize()); }));
        EXPECT_FALSE (sigueIgual ([&] { const auto t = clip.getLastModificationTime(); clip.appendText ("x"); clip.setLastModificationTime (t); }));
        EXPECT_FALSE (sigueIgual ([&] { u.archivo ("otra.wav").replaceWithData (antes.getData(), antes.getSize());
                                  ::rename (u.archivo ("otra.wav").getFullPathName().toRawUTF8(), clip.getFullPathName().toRawUTF8()); }));
        EXPECT_TRUE (sigueIgual ([] {}));
    }

    // Not a regular file: nothing is opened.
    const auto fifo = u.archivo ("clips/fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (elegirLectura (fifo, u.archivo ("copias/fifo.wav"), 1 << 30).como, LecturaDelMotor::Como::noNormal);
    EXPECT_FALSE (u.archivo ("copias/fifo.wav").exists());
}

TEST (EntregaJunto, UnResultadoNuevoEsElMismoArchivoMovido)
{
    Junto j;
    ASSERT_NE (j.lugar, nullptr);
    wavFlotante (j.resultado, 2, 4800, 0.2f);
    const auto delMotor = nodo (j.resultado);

    const auto p = publicarResultadoNuevo (j.resultado, j.clip, [&] { return j.nombreNuevo(); });
    ASSERT_TRUE (p.ok) << p.fallo.motivo;
    EXPECT_EQ (p.archivo, j.clips.getChildFile ("voz (Velora Voice).wav"));
    EXPECT_EQ (nodo (p.archivo), delMotor) << "moved, not copied";
    EXPECT_TRUE (tieneMarcaDeResultado (p.archivo));
    EXPECT_FALSE (j.resultado.exists());

    // The name taken (by a file, by a dangling link): the next free one; nothing is ever replaced.
    wavFlotante (j.resultado, 2, 4800, 0.3f);
    ASSERT_TRUE (j.u.archivo ("no-existe").createSymbolicLink (j.clips.getChildFile ("voz (Velora Voice)(2).wav"), false));
    const auto antes = bytes (p.archivo);
    bool primero = true;
    const auto p2 = publicarResultadoNuevo (j.resultado, j.clip, [&]
    {
        // The name given first is taken meanwhile: the rename refuses it and asks again.
        if (primero)
        {
            primero = false;
            return j.clips.getChildFile ("voz (Velora Voice).wav");
        }
        return j.nombreNuevo();
    });
    ASSERT_TRUE (p2.ok) << p2.fallo.motivo;
    EXPECT_EQ (p2.archivo, j.clips.getChildFile ("voz (Velora Voice)(3).wav"));
    EXPECT_TRUE (bytes (p.archivo) == antes);
    EXPECT_TRUE (j.clips.getChildFile ("voz (Velora Voice)(2).wav").isSymbolicLink());
}

TEST (EntregaJunto, LoQueNoSePuedeUsarNoSePublicaNiTocaNada)
{
    struct Caso { const char* nombre; std::function<void (Junto&)> dejar; FalloResultado::Tipo tipo; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Caso casos[] = {
        { "nada", [] (Junto&) {}, FalloResultado::Tipo::inservible },
        { "texto", [] (Junto& j) { j.resultado.replaceWithText ("resultado"); }, FalloResultado::Tipo::inservible },
        { "otra longitud", [] (Junto& j) { wavFlotante (j.resultado, 2, 2400); }, FalloResultado::Tipo::inservible },
        { "un canal", [] (Junto& j) { wavFlotante (j.resultado, 1, 4800); }, FalloResultado::Tipo::inservible },
        { "NaN", [nan] (Junto& j) { wavFlotante (j.resultado, 2, 4800, nan); }, FalloResultado::Tipo::inservible },
        { "enlace al clip", [] (Junto& j) { j.clip.createSymbolicLink (j.resultado, false); }, FalloResultado::Tipo::inservible },
        { "segundo nombre del clip", [] (Junto& j) { ASSERT_EQ (::link (j.clip.getFullPathName().toRawUTF8(), j.resultado.getFullPathName().toRawUTF8()), 0); },
          FalloResultado::Tipo::inservible },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Junto j;
        ASSERT_NE (j.lugar, nullptr);
        c.dejar (j);
        const auto antes = bytes (j.clip);
        const auto p = publicarResultadoNuevo (j.resultado, j.clip, [&] { return j.nombreNuevo(); });
        EXPECT_FALSE (p.ok);
        EXPECT_EQ (p.fallo.tipo, c.tipo) << p.fallo.motivo;
        EXPECT_FALSE (j.clips.getChildFile ("voz (Velora Voice).wav").exists()) << "nothing under the result's name";
        EXPECT_TRUE (bytes (j.clip) == antes) << "the mark never reaches the clip";
        EXPECT_EQ (temporalesEn (j.clips), 0);

        // The editor's clip is left as it was too.
        FalloResultado f;
        EXPECT_FALSE (reemplazarDesdeJunto (j.resultado, j.clip, j.clip, {}, &f));
        EXPECT_EQ (f.tipo, c.tipo) << f.motivo;
        EXPECT_TRUE (bytes (j.clip) == antes);
    }

    // A cancel before the rename: nothing moves.
    Junto j;
    wavFlotante (j.resultado, 2, 4800, 0.2f);
    const auto antes = bytes (j.clip);
    const auto p = publicarResultadoNuevo (j.resultado, j.clip, [&] { return j.nombreNuevo(); }, [] { return false; });
    EXPECT_EQ (p.fallo.tipo, FalloResultado::Tipo::cancelado);
    EXPECT_FALSE (j.clips.getChildFile ("voz (Velora Voice).wav").exists());
    FalloResultado f;
    EXPECT_FALSE (reemplazarDesdeJunto (j.resultado, j.clip, j.clip, [] { return false; }, &f));
    EXPECT_EQ (f.tipo, FalloResultado::Tipo::cancelado);
    EXPECT_TRUE (bytes (j.clip) == antes);
    EXPECT_TRUE (j.resultado.existsAsFile());
}

TEST (EntregaJunto, ElClipDelEditorConservaSuFormato)
{
    // The engine's file holds the clip's container: it becomes the clip as it is (one rename, unmarked).
    {
        Junto j;
        wavFlotante (j.resultado, 2, 4800, 0.2f);
        const auto esperado = bytes (j.resultado);
        ASSERT_TRUE (reemplazarDesdeJunto (j.resultado, j.clip, j.clip));
        EXPECT_TRUE (bytes (j.clip) == esperado);
        EXPECT_FALSE (tieneMarcaDeResultado (j.clip));
        EXPECT_EQ (temporalesEn (j.clips), 0);
    }

    // A FLAC clip given WAV data by the engine gets FLAC back, at its own depth.
    Junto j;
    const auto flac = j.clips.getChildFile ("voz.flac");
    juce::FlacAudioFormat formatoFlac;
    escribir (flac, formatoFlac, 16, 2, 4800);
    wavFlotante (j.resultado, 2, 4800, 0.2f);
    ASSERT_TRUE (reemplazarDesdeJunto (j.resultado, flac, flac));
    EXPECT_EQ (contenedorDeDatos (flac), Contenedor::flac);
    EXPECT_EQ (muestrasDe (flac).bits, 16);
    EXPECT_EQ (temporalesEn (j.clips), 0);

    // A new result named ".wav" gets WAV data even when the engine wrote FLAC.
    juce::FlacAudioFormat f2;
    escribir (j.resultado, f2, 24, 2, 4800);
    const auto p = publicarResultadoNuevo (j.resultado, j.clip, [&] { return j.nombreNuevo(); });
    ASSERT_TRUE (p.ok) << p.fallo.motivo;
    EXPECT_EQ (contenedorDeDatos (p.archivo), Contenedor::wav);
    EXPECT_TRUE (tieneMarcaDeResultado (p.archivo));
    EXPECT_EQ (temporalesEn (j.clips), 0);
}
