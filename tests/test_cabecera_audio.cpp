// The header walker and the readers built on it: hostile files found by fuzzing are refused (or read
// alike by every reader), each check of the walker refuses what it is for, and the header the format
// readers are given instead of the file's own says exactly the walker's layout.
#include "espectro/LecturaEspectro.h"
#include "pistas/DuracionAudio.h"
#include "pistas/LecturaPcm.h"
#include "pistas/CabeceraAudio.h"
#include "pistas/LectorSeguro.h"
#include "pistas/MuestrasMapeadas.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"
#include "tests/Bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
    using juce::int64;

    // Expected outcome for one reproducer. The three numbers are compared only when aceptado is
    // true, so a refused row leaves them at 0. An accepted row also has to hold float samples,
    // because the test below insists on a mapped reader for it and expects one only for float
    // files.
    struct Hostil
    {
        const char* ruta;
        bool aceptado;
        int canales = 0;
        int64 fotogramas = 0;
        // Byte offset of frame 0 from the start of the file, so 44 is the place right after the
        // smallest WAV header: 12 bytes of RIFF, 24 of 'fmt ' and 8 of the data chunk's own
        // header.
        int64 inicioDatos = 0;
    };

    // Every WAV/AIFF reproducer, with the walker's verdict.
    const Hostil hostiles[] = {
        { "espectro-lectura-directa-distinta/dos_data.wav", false },
        { "espectro-lectura-directa-distinta/aiff_ssnd_offset_mayor_2e31.aiff", false },
        { "espectro-lectura-directa-distinta/ssnd_desplazamiento_negativo.aiff", false },
        { "espectro-muchos-canales/pcm16_32767canales.wav", false },
        { "espectro-muchos-canales/pcm8_6000canales.wav", false },
        { "espectro-rf64-enorme/rf64_data_2e50.wav", false },
        { "espectro-rf64-enorme/rf64_data_2e62.wav", false },
        { "juce-calloc-4gb/bext_4GiB.wav", false },
        { "juce-mapped-div0/stem_bytesPerFrame0.wav", false },
        { "juce-mapped-div0/minimo_dos_fmt.wav", false },
        { "juce-mapped-div0/carpeta/original.wav", false },
        { "juce-mapped-div0/carpeta2/original.wav", false },
        { "juce-wav-metadatos-lentos/cue_115bytes.wav", false },
        { "juce-wav-metadatos-lentos/smpl_124bytes.wav", false },
        { "juce-ub-varios/wav_mascara_canales.wav", false },
        { "previa-directa-distinta/carpeta/estudio.wav", false },
        { "previa-directa-distinta/carpeta/natural.wav", false },
        // The mix once exported from those stems at 2147483648 Hz.
        { "previa-sr-enorme/mezcla.wav", false },
        // Well formed, only with its float samples at an offset that is not a multiple of 4.
        { "juce-misaligned-float/float32_stereo_data_at_offset_82.wav", true, 2, 99, 82 },
        { "previa-directa-distinta/carpeta/original.wav", true, 3, 90, 44 },
        // The mix once exported from stems holding NaN: a well-formed float WAV with NaN samples.
        { "previa-nan/mezcla.wav", true, 2, 101, 104 },
    };


    // Frames [0, n) of the first two channels through a reader, into buffers first filled with a pattern.
    std::vector<float> porLector (juce::AudioFormatReader& r, int n)
    {
        // The result is planar, n samples of the left channel followed by n of the right. The
        // comparisons below append their right buffer to their left one to match it, and a third
        // channel in the file is not looked at.
        juce::AudioBuffer<float> b (2, n);
        b.clear();
        r.read (&b, 0, n, 0, true, true);
        std::vector<float> v (b.getReadPointer (0), b.getReadPointer (0) + n);
        v.insert (v.end(), b.getReadPointer (1), b.getReadPointer (1) + n);
        return v;
    }
}

// Runs each stored file through every way of opening it and demands one common verdict, then for
// accepted files compares the samples the different readers deliver. The ASSERT lines end the
// whole loop and not just the current row, while the EXPECT lines let later rows run.
TEST (CabeceraAudio, ReproductoresHostiles)
{
    for (const auto& h : hostiles)
    {
        SCOPED_TRACE (h.ruta);
        const auto f = hostil (h.ruta);
        ASSERT_TRUE (f.existsAsFile());
        const auto imagen = bytes (f);

        // The walker, on the file and on its image in memory.
        const auto c = leerCabeceraAudio (f);
        EXPECT_EQ (c.has_value(), h.aceptado);
        // The file and memory overloads are checked apart, since callers holding a mapped or
        // loaded image do not go through the file version.
        EXPECT_EQ (leerCabeceraAudio (imagen.getData(), imagen.getSize()).has_value(), h.aceptado);

        // Everything built on it: no reader, no picture, no length, no stem for a refused file.
        const auto lector = abrirLectorAudio (f);
        EXPECT_EQ (lector != nullptr, h.aceptado);
        EXPECT_EQ (calcularEspectro (f, 10).empty(), ! h.aceptado);
        EXPECT_EQ (duracionArchivo (f) > 0.0, h.aceptado);
        juce::FileInputStream entrada (f);
        EXPECT_EQ (pcm::disposicionPcm (entrada).has_value(), h.aceptado);
        const auto mapeado = abrirLectorMapeado (f);
        // Short-circuits on has_value so that a refused file never dereferences the empty
        // optional. The mapped readers are expected for float data only, so an accepted integer
        // file would still have to give null here.
        const auto flotante = c.has_value() && c->flotante;
        EXPECT_EQ (mapeado != nullptr, h.aceptado && flotante);
        EXPECT_EQ (leerDisposicionWav (imagen.getData(), imagen.getSize()).has_value(), h.aceptado && flotante);
        if (! h.aceptado)
            continue;

        // The verdict check above is an EXPECT and does not stop, so a file wrongly refused by the
        // walker gets this far. This ASSERT keeps the dereferences below from touching an empty
        // optional.
        ASSERT_TRUE (c.has_value());
        EXPECT_EQ (c->canales, h.canales);
        EXPECT_EQ (c->fotogramas, h.fotogramas);
        EXPECT_EQ (c->inicioDatos, h.inicioDatos);
        // Same guard for the reader, which is dereferenced from here on.
        ASSERT_NE (lector, nullptr);
        EXPECT_EQ (lector->lengthInSamples, h.fotogramas);
        EXPECT_EQ ((int) lector->numChannels, h.canales);

        // The direct reads and the reader give the same samples, bit for bit.
        const auto n = (int) h.fotogramas;
        // Reference samples for both the direct read and the mapped read further down, 2 * n
        // floats in all.
        const auto esperado = porLector (*lector, n);
        juce::FileInputStream cabecera (f);
        const auto d = pcm::disposicionPcm (cabecera);
        ASSERT_TRUE (d.has_value());
        pcm::LectorPcm directo (f, *d);
        std::vector<float> izquierda ((size_t) n), derecha ((size_t) n);
        directo.leer (0, n, izquierda.data(), derecha.data());
        izquierda.insert (izquierda.end(), derecha.begin(), derecha.end());
        // Compared as raw bytes because one accepted file holds NaN: NaN is unequal to itself, so
        // a float comparison would fail on identical data. Bytes also tell 0.0 from -0.0, which a
        // float comparison would not. The insert above makes both vectors 2 * n long, as memcmp
        // needs.
        EXPECT_EQ (std::memcmp (izquierda.data(), esperado.data(), esperado.size() * sizeof (float)), 0);
        // The last argument must not change the picture: exact equality is asked for, with no
        // tolerance.
        EXPECT_EQ (calcularEspectro (f, 10, true), calcularEspectro (f, 10, false));
        // Written as two comparisons that must hold, so a NaN fails as well as a value out of
        // range. That matters for the file with NaN samples, whose picture still has to be made of
        // numbers between 0 and 1.
        for (const float v : calcularEspectro (f, 10))
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << v;

        ASSERT_NE (mapeado, nullptr);
        // The mapping has to exist before samples are taken from it, so this comes ahead of
        // MuestrasMapeadas::abrir.
        ASSERT_TRUE (mapeado->mapEntireFile());
        const auto m = MuestrasMapeadas::abrir (*mapeado);
        ASSERT_NE (m, nullptr);
        std::vector<float> l ((size_t) n), r ((size_t) n);
        // For the file whose data starts at byte 82 the floats are not aligned to 4 bytes in the
        // mapping (82 % 4 is 2), so this read and the byte comparison after it also cover
        // unaligned access.
        m->leer (l.data(), r.data(), 0, n);
        l.insert (l.end(), r.begin(), r.end());
        EXPECT_EQ (std::memcmp (l.data(), esperado.data(), esperado.size() * sizeof (float)), 0);
    }
}

namespace
{
    // Files written byte by byte, then bent one way at a time.
    struct Bytes
    {
        std::vector<unsigned char> b;
        // Byte order for entero and for the size written by cerrar. It has to be set before the
        // first number goes in, since bytes already written are not turned round. A chunk body is
        // copied as it is, so a body with numbers needs the same order as its container.
        bool granFinal = false;

        // Copies exactly four bytes and no terminator, so s must hold at least four characters;
        // short identifiers carry their space, as in "fmt ".
        Bytes& texto (const char* s)              { b.insert (b.end(), s, s + 4); return *this; }
        // Writes the low n bytes of v and drops the rest. With n = 4, 48000 (0xBB80) becomes 80 BB
        // 00 00, or 00 00 BB 80 when granFinal is set. A negative number cast to uint64 keeps its
        // two's complement low bytes, which is how the -48000 Hz case gets into the header.
        Bytes& entero (juce::uint64 v, int n)
        {
            for (int i = 0; i < n; ++i)
                b.push_back ((unsigned char) (v >> (granFinal ? 8 * (n - 1 - i) : 8 * i)));
            return *this;
        }
        Bytes& relleno (size_t n, unsigned char v = 0)    { b.insert (b.end(), n, v); return *this; }

        // A declared length of 0 or more replaces the true one in the size field only; the body is
        // still written whole. That gives chunks that claim more than they hold, for example 10
        // bytes of "bext" declaring 0xffffffff.
        Bytes& trozo (const char* tipo, const Bytes& cuerpo, juce::int64 largoDeclarado = -1)
        {
            texto (tipo);
            entero (largoDeclarado >= 0 ? (juce::uint64) largoDeclarado : cuerpo.b.size(), 4);
            b.insert (b.end(), cuerpo.b.begin(), cuerpo.b.end());
            // IFF chunks start on even offsets. The padding follows the bytes really written and
            // is not counted in the size field: a body of 7 says 7 and takes 8.
            if (cuerpo.b.size() % 2 != 0)
                b.push_back (0);
            return *this;
        }

        // The container's size field from what was written (or as given).
        Bytes& cerrar (juce::int64 tamano = -1)
        {
            // Patches bytes 4 to 7, which the callers reserve with entero (0, 4), so it has to
            // come after the last chunk. The size leaves out the identifier and the field itself:
            // a 300-byte file says 292. With fewer than 8 bytes in b the subtraction would wrap.
            const auto t = tamano >= 0 ? (juce::uint64) tamano : (juce::uint64) (b.size() - 8);
            for (int i = 0; i < 4; ++i)
                b[(size_t) (4 + i)] = (unsigned char) (t >> (granFinal ? 8 * (3 - i) : 8 * i));
            return *this;
        }
    };

    // Recipe for a WAV that is valid as it stands: 44 bytes of header and 256 of samples. A test
    // changes one field or hook and bytes() builds the file from scratch.
    struct Wav
    {
        // An alineacion of -1 means the matching value, canales * bits / 8, which is 4 by default.
        // Any value from 0 up is written as given, so 0 can be tested too.
        int formato = 1, canales = 2, frecuencia = 48000, bits = 16, alineacion = -1, frames = 64;
        std::function<void (Bytes&)> antes = [] (Bytes&) {};          // chunks before 'fmt '
        std::function<void (Bytes&)> entre = [] (Bytes&) {};          // between 'fmt ' and 'data'
        std::function<void (Bytes&)> despues = [] (Bytes&) {};        // after 'data'
        // Size declared by the data chunk, or -1 for the true one. The samples written do not
        // change with it.
        juce::int64 largoDatos = -1;
        // Replaceable so that a case can trim the finished bytes or declare a container size of
        // its own. A replacement has to call o.cerrar itself, or the size field stays 0.
        std::function<void (Bytes&)> cerrar = [] (Bytes& o) { o.cerrar(); };

        Bytes fmt() const
        {
            Bytes f;
            // The byte rate comes from canales and bits even when alineacion is forced. With
            // alineacion = 6 the chunk still says 192000 bytes per second, so the block alignment
            // is the one field that disagrees.
            f.entero ((juce::uint64) formato, 2).entero ((juce::uint64) canales, 2).entero ((juce::uint64) frecuencia, 4)
             .entero ((juce::uint64) frecuencia * (juce::uint64) (canales * bits / 8), 4)
             .entero ((juce::uint64) (alineacion >= 0 ? alineacion : canales * bits / 8), 2).entero ((juce::uint64) bits, 2);
            return f;
        }

        Bytes datos() const
        {
            Bytes d;
            // A fixed pattern cut to 8 bits (11, 48, 85, ...), so neighbouring bytes differ and
            // each run builds the same file.
            for (int i = 0; i < frames * canales * bits / 8; ++i)
                d.b.push_back ((unsigned char) (i * 37 + 11));
            return d;
        }

        std::vector<unsigned char> bytes() const
        {
            Bytes o;
            // The 0 holds the place of the container size until cerrar fills it in.
            o.texto ("RIFF").entero (0, 4).texto ("WAVE");
            antes (o);
            o.trozo ("fmt ", fmt());
            entre (o);
            o.trozo ("data", datos(), largoDatos);
            despues (o);
            cerrar (o);
            return o.b;
        }
    };

    // The AIFF counterpart of Wav, valid by default, with 54 bytes ahead of the samples: 12 of
    // FORM, 26 of COMM and 16 of SSND header. Its numbers are big-endian.
    struct Aiff
    {
        int canales = 2, bits = 16, frames = 64;
        const char* compresion = nullptr;      // AIFC with this compression type
        // Bytes to skip inside SSND before frame 0, and the frame count COMM states. 0xffffffff
        // stands for the true count, so 65 promises one frame more than the 64 written and 10
        // leaves 54 unused.
        juce::uint32 desplazamiento = 0, declarados = 0xffffffffu;
        // The rate as an 80-bit extended float. The first byte holds the sign and the top of the
        // exponent, so changing that byte alone is enough for the negative and the out-of-range
        // cases.
        std::vector<unsigned char> frecuencia = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };   // 48000
        bool ssndAntes = false;

        std::vector<unsigned char> bytes() const
        {
            // The second initializer sets granFinal before anything is written; the three buffers
            // here need it alike.
            Bytes comm { {}, true };
            comm.entero ((juce::uint64) canales, 2).entero (declarados != 0xffffffffu ? declarados : (juce::uint64) frames, 4)
                .entero ((juce::uint64) bits, 2);
            comm.b.insert (comm.b.end(), frecuencia.begin(), frecuencia.end());
            // AIFC adds the compression type and its name. The two zero bytes are an empty
            // length-prefixed name and its pad, which take COMM from 18 to 24 bytes.
            if (compresion != nullptr)
                comm.texto (compresion).entero (0, 2);
            Bytes ssnd { {}, true };
            // SSND opens with the offset and a block size of 0. The skipped bytes are 0x33 and not
            // zeros, and with an offset of 6 frame 0 moves from byte 54 to byte 60.
            ssnd.entero (desplazamiento, 4).entero (0, 4).relleno (desplazamiento, 0x33);
            for (int i = 0; i < frames * canales * bits / 8; ++i)
                ssnd.b.push_back ((unsigned char) (i * 29 + 5));

            Bytes o { {}, true };
            o.texto ("FORM").entero (0, 4).texto (compresion != nullptr ? "AIFC" : "AIFF");
            if (ssndAntes)
                o.trozo ("SSND", ssnd);
            o.trozo ("COMM", comm);
            if (! ssndAntes)
                o.trozo ("SSND", ssnd);
            o.cerrar();
            return o.b;
        }
    };

    struct Caso
    {
        const char* nombre;
        std::vector<unsigned char> bytes;
        bool aceptado;
    };

    // Builds a default Wav, lets the caller change it and returns it by value. A hook that needs
    // the Wav itself has to capture a copy, as the cases with a second 'fmt ' do: the w passed to
    // cambio is local to this function, and a reference to it would outlive it.
    Wav wavCon (const std::function<void (Wav&)>& cambio)    { Wav w; cambio (w); return w; }
    Aiff aiffCon (const std::function<void (Aiff&)>& cambio) { Aiff a; cambio (a); return a; }

    Bytes cuerpo (size_t n, unsigned char v = 0x41)    { Bytes b; b.relleno (n, v); return b; }
}

TEST (CabeceraAudio, CadaComprobacionRechazaLoSuyo)
{
    // Limits come in pairs, one value on each side: 64 and 65 channels, 1000 and 999 Hz, 768000
    // and 768001 Hz. In the chunk-count pair, 4094 JUNK chunks plus 'fmt ' and 'data' make 4096.
    // The short RIFF size, 4 + 24 + 8 + 256 = 292, ends exactly after the first data chunk, so the
    // second one lies outside the container. In the missing-padding case the 63 data bytes end at
    // byte 107, the end of the file.
    const Caso casos[] = {
        { "wav válido", Wav().bytes(), true },
        { "wav de 8 bits", wavCon ([] (Wav& w) { w.bits = 8; }).bytes(), true },
        { "wav float", wavCon ([] (Wav& w) { w.formato = 3; w.bits = 32; }).bytes(), true },
        { "64 canales", wavCon ([] (Wav& w) { w.canales = 64; w.frames = 3; }).bytes(), true },
        { "65 canales", wavCon ([] (Wav& w) { w.canales = 65; w.frames = 3; }).bytes(), false },
        { "0 canales", wavCon ([] (Wav& w) { w.canales = 0; }).bytes(), false },
        { "12 bits", wavCon ([] (Wav& w) { w.bits = 12; }).bytes(), false },
        { "0 bits", wavCon ([] (Wav& w) { w.bits = 0; }).bytes(), false },
        { "float de 64 bits", wavCon ([] (Wav& w) { w.formato = 3; w.bits = 64; }).bytes(), false },
        { "float de 16 bits", wavCon ([] (Wav& w) { w.formato = 3; w.bits = 16; }).bytes(), false },
        { "ADPCM", wavCon ([] (Wav& w) { w.formato = 2; }).bytes(), false },
        { "alineación ajena", wavCon ([] (Wav& w) { w.alineacion = 6; }).bytes(), false },
        { "alineación 0", wavCon ([] (Wav& w) { w.alineacion = 0; }).bytes(), false },
        { "1000 Hz", wavCon ([] (Wav& w) { w.frecuencia = 1000; }).bytes(), true },
        { "999 Hz", wavCon ([] (Wav& w) { w.frecuencia = 999; }).bytes(), false },
        { "768000 Hz", wavCon ([] (Wav& w) { w.frecuencia = 768000; }).bytes(), true },
        { "768001 Hz", wavCon ([] (Wav& w) { w.frecuencia = 768001; }).bytes(), false },
        { "frecuencia negativa", wavCon ([] (Wav& w) { w.frecuencia = -48000; }).bytes(), false },
        { "sin muestras", wavCon ([] (Wav& w) { w.frames = 0; }).bytes(), true },
        { "LIST y JUNK impar", wavCon ([] (Wav& w) { w.entre = [] (Bytes& o) { o.trozo ("LIST", cuerpo (7)).trozo ("JUNK", cuerpo (3)); }; }).bytes(), true },
        { "metadatos tras los datos", wavCon ([] (Wav& w) { w.despues = [] (Bytes& o) { o.trozo ("cue ", cuerpo (28)); }; }).bytes(), true },
        { "trozo de largo 0", wavCon ([] (Wav& w) { w.entre = [] (Bytes& o) { o.trozo ("abcd", cuerpo (0)); }; }).bytes(), true },
        { "bext que se sale", wavCon ([] (Wav& w) { w.entre = [] (Bytes& o) { o.trozo ("bext", cuerpo (10), 0xffffffffll); }; }).bytes(), false },
        { "cue que se sale tras los datos", wavCon ([] (Wav& w) { w.despues = [] (Bytes& o) { o.trozo ("cue ", cuerpo (10), 0x63455639ll); }; }).bytes(), false },
        { "smpl que se sale", wavCon ([] (Wav& w) { w.antes = [] (Bytes& o) { o.trozo ("smpl", cuerpo (36), 100000); }; }).bytes(), false },
        { "datos que se salen", wavCon ([] (Wav& w) { w.largoDatos = 64 * 4 + 2; }).bytes(), false },
        { "datos con relleno que falta al final", wavCon ([] (Wav& w) { w.canales = 1; w.bits = 8; w.frames = 63; w.cerrar = [] (Bytes& o) { o.b.pop_back(); o.cerrar(); }; }).bytes(), true },
        { "tamaño RIFF menor: lo de detrás no cuenta", wavCon ([] (Wav& w) { w.despues = [] (Bytes& o) { o.trozo ("data", cuerpo (8)); }; w.cerrar = [] (Bytes& o) { o.cerrar (4 + 24 + 8 + 256); }; }).bytes(), true },
        { "dos trozos de datos", wavCon ([] (Wav& w) { w.despues = [] (Bytes& o) { o.trozo ("data", cuerpo (8)); }; }).bytes(), false },
        { "dos fmt", wavCon ([] (Wav& w) { w.entre = [w] (Bytes& o) { o.trozo ("fmt ", w.fmt()); }; }).bytes(), false },
        { "fmt tras los datos", wavCon ([] (Wav& w) { w.despues = [w] (Bytes& o) { o.trozo ("fmt ", w.fmt()); }; }).bytes(), false },
        { "datos sin fmt", [] { Bytes o; o.texto ("RIFF").entero (0, 4).texto ("WAVE").trozo ("data", cuerpo (8)).cerrar(); return o.b; }(), false },
        { "cabecera de trozo rota", wavCon ([] (Wav& w) { w.despues = [] (Bytes& o) { o.relleno (1, 'L').relleno (1, 'I'); }; }).bytes(), false },
        { "4096 trozos", wavCon ([] (Wav& w) { w.entre = [] (Bytes& o) { for (int i = 0; i < 4094; ++i) o.trozo ("JUNK", cuerpo (0)); }; }).bytes(), true },
        { "4097 trozos", wavCon ([] (Wav& w) { w.entre = [] (Bytes& o) { for (int i = 0; i < 4095; ++i) o.trozo ("JUNK", cuerpo (0)); }; }).bytes(), false },
        { "aiff válido", Aiff().bytes(), true },
        { "aiff de 24 bits mono", aiffCon ([] (Aiff& a) { a.bits = 24; a.canales = 1; }).bytes(), true },
        { "aifc sowt", aiffCon ([] (Aiff& a) { a.compresion = "sowt"; }).bytes(), true },
        { "aifc fl32", aiffCon ([] (Aiff& a) { a.compresion = "fl32"; a.bits = 32; }).bytes(), true },
        { "aifc fl32 de 16 bits", aiffCon ([] (Aiff& a) { a.compresion = "fl32"; }).bytes(), false },
        { "aifc comprimido", aiffCon ([] (Aiff& a) { a.compresion = "ima4"; }).bytes(), false },
        { "SSND con desplazamiento", aiffCon ([] (Aiff& a) { a.desplazamiento = 6; }).bytes(), true },
        { "COMM promete más de lo que hay", aiffCon ([] (Aiff& a) { a.declarados = 65; }).bytes(), false },
        { "COMM promete menos", aiffCon ([] (Aiff& a) { a.declarados = 10; }).bytes(), true },
        { "COMM tras SSND", aiffCon ([] (Aiff& a) { a.ssndAntes = true; }).bytes(), false },
        { "frecuencia extendida fuera de rango", aiffCon ([] (Aiff& a) { a.frecuencia[0] = 0x41; }).bytes(), false },
        { "frecuencia extendida negativa", aiffCon ([] (Aiff& a) { a.frecuencia[0] = 0xc0; }).bytes(), false },
        { "65 canales aiff", aiffCon ([] (Aiff& a) { a.canales = 65; a.frames = 2; }).bytes(), false },
        { "ni wav ni aiff", { 'f', 'L', 'a', 'C', 0, 0, 0, 0, 0, 0, 0, 0 }, false },
        { "vacío", {}, false },
    };

    Usuario u;
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // data() of an empty vector may or may not be null, so the empty case passes nullptr
        // explicitly with size 0.
        const auto d = leerCabeceraAudio (c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size());
        EXPECT_EQ (d.has_value(), c.aceptado);

        // The same verdict from the file; an accepted file opens a reader that agrees with the walker.
        const auto f = u.archivo ("caso.wav");
        // Every case, AIFF ones too, goes through the same .wav name, so opening has to go by
        // content and not by extension. For the empty case JUCE's replaceWithData deletes the file
        // when given no bytes, and the reader is then asked for a path with nothing there.
        ASSERT_TRUE (f.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto lector = abrirLectorAudio (f);
        EXPECT_EQ (lector != nullptr, c.aceptado);
        // Both are tested because the checks above do not stop on a mismatch, and comparing needs
        // the two of them.
        if (d && lector != nullptr)
        {
            EXPECT_EQ (lector->lengthInSamples, d->fotogramas);
            EXPECT_EQ ((int) lector->numChannels, d->canales);
            EXPECT_EQ ((int) lector->bitsPerSample, d->bitsMuestra);
            EXPECT_EQ (lector->usesFloatingPointData, d->flotante);
            EXPECT_EQ (lector->sampleRate, (double) d->frecuencia);
        }
    }
}

TEST (CabeceraAudio, LaCabeceraReconstruidaDiceLaDisposicion)
{
    // Layouts as the walker gives them, including data offsets that need a longer 'fmt ' chunk or a
    // 'JUNK' chunk, and sizes no test file could have (RF64 beyond 4 GiB).
    struct Disposicion { const char* nombre; CabeceraAudio c; };
    // Leaves aiff and granFinal at their defaults. The byte comparison at the end relies on
    // granFinal, which for WAV has to mean little-endian.
    const auto wav = [] (int64 inicio, int64 frames, int canales, int bits, bool flotante, int hz)
    {
        CabeceraAudio c;
        c.inicioDatos = inicio; c.fotogramas = frames; c.canales = canales; c.bitsMuestra = bits; c.flotante = flotante; c.frecuencia = hz;
        return c;
    };
    // Takes the byte order apart from the format, since AIFC allows both: the "sowt" layout is
    // little-endian and the "fl32" one big-endian.
    const auto aiff = [] (int64 inicio, int64 frames, int canales, int bits, bool flotante, bool granFinal, int hz)
    {
        CabeceraAudio c;
        c.aiff = true; c.inicioDatos = inicio; c.fotogramas = frames; c.canales = canales; c.bitsMuestra = bits;
        c.flotante = flotante; c.granFinal = granFinal; c.frecuencia = hz;
        return c;
    };
    // The WAV offsets probe the gap after the minimal 44 bytes: 2 and 6 are too small for another
    // chunk header, 8 fits an empty chunk exactly. The RF64 rows hold 1610612736 frames of 8
    // bytes, 12884901888 in all, which no 32-bit size field can state; 80 is 44 plus a 36-byte
    // ds64 chunk.
    const Disposicion casos[] = {
        { "wav justo", wav (44, 100, 2, 16, false, 48000) },
        { "wav +2", wav (46, 100, 1, 24, false, 44100) },
        { "wav +6", wav (50, 7, 3, 32, false, 96000) },
        { "wav +8", wav (52, 7, 2, 32, true, 1000) },
        { "wav +4000", wav (4044, 9, 64, 8, false, 768000) },
        { "rf64 de 12 GiB", wav (80, 1610612736, 2, 32, true, 48000) },
        { "rf64 con hueco", wav (1000, 1610612736, 2, 32, true, 22050) },
        { "aiff justo", aiff (54, 100, 2, 16, false, true, 48000) },
        { "aiff con desplazamiento", aiff (300, 100, 1, 8, false, true, 11025) },
        { "aifc sowt", aiff (58, 100, 2, 24, false, false, 44100) },
        { "aifc fl32", aiff (90, 100, 2, 32, true, true, 384000) },
    };
    for (const auto& caso : casos)
    {
        SCOPED_TRACE (caso.nombre);
        const auto& c = caso.c;
        const auto bloque = cabeceraReconstruida (c);
        // The header must end exactly where the samples begin, because the file's own data is
        // meant to follow it at the same offset.
        ASSERT_EQ ((int64) bloque.getSize(), c.inicioDatos);

        std::unique_ptr<juce::AudioFormatReader> r;
        // The reader gets the header alone, so its length has to come from the size fields and not
        // from data present. The stream does not copy bloque, which therefore has to outlive r;
        // being declared first, it does.
        if (c.aiff)
            r.reset (juce::AiffAudioFormat().createReaderFor (new juce::MemoryInputStream (bloque, false), true));
        else
            r.reset (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bloque, false), true));
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->lengthInSamples, c.fotogramas);
        EXPECT_EQ ((int) r->numChannels, c.canales);
        EXPECT_EQ ((int) r->bitsPerSample, c.bitsMuestra);
        EXPECT_EQ (r->usesFloatingPointData, c.flotante);
        EXPECT_EQ (r->sampleRate, (double) c.frecuencia);
        // No metadata may reach the reader from the rebuilt header, not even from the chunk that
        // fills a gap.
        EXPECT_TRUE (r->metadataValues.size() == 0);

        // Where the reader takes frame 0 from: read one frame of a file made of this header and known bytes.
        if (c.bytesDatos() < 100000)
        {
            // Only small layouts get real samples behind the header; the 12 GiB ones stop at the
            // checks above. The pattern gives neighbouring bytes different values, so a start
            // shifted by one byte changes the result.
            std::vector<char> archivo (static_cast<const char*> (bloque.getData()), static_cast<const char*> (bloque.getData()) + bloque.getSize());
            for (int64 i = 0; i < c.bytesDatos(); ++i)
                archivo.push_back ((char) (i * 13 + 1));
            // Closes the circle: the walker, reading a file made from the rebuilt header, has to
            // return the layout the header was built from.
            const auto d = leerCabeceraAudio (archivo.data(), archivo.size());
            ASSERT_TRUE (d.has_value());
            EXPECT_EQ (d->inicioDatos, c.inicioDatos);
            EXPECT_EQ (d->fotogramas, c.fotogramas);
            EXPECT_EQ (d->granFinal, c.granFinal);

            // The reader's first and last frames are the bytes at the walker's offset: channel 0 as the
            // 32-bit word the reader makes of it (bytes at the top; 8-bit WAV is unsigned, float as is).
            juce::MemoryBlock imagen (archivo.data(), archivo.size());
            std::unique_ptr<juce::AudioFormatReader> completo;
            if (c.aiff)
                completo.reset (juce::AiffAudioFormat().createReaderFor (new juce::MemoryInputStream (imagen, false), true));
            else
                completo.reset (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (imagen, false), true));
            ASSERT_NE (completo, nullptr);
            const int n = c.bitsMuestra / 8;
            // The last frame is read as well as the first, so a wrong frame size shows up even
            // where the start is right.
            for (const int64 frame : { (int64) 0, c.fotogramas - 1 })
            {
                const auto* b = reinterpret_cast<const juce::uint8*> (archivo.data()) + c.inicioDatos + frame * c.bytesFotograma();
                juce::uint32 esperado = 0;
                // Places the n bytes at the top of a 32-bit word. For 16 bits the shifts are 24
                // and 16 when big-endian, 16 and 24 when little-endian; for 24 bits little-endian
                // they are 8, 16 and 24. One byte lands at shift 24 either way.
                for (int j = 0; j < n; ++j)
                    esperado |= (juce::uint32) b[j] << (c.granFinal ? 8 * (3 - j) : 8 * (4 - n + j));
                // Flipping the top bit turns unsigned 8-bit samples into signed ones, so the WAV
                // midpoint 0x80 becomes 0. AIFF stores 8-bit samples signed already and is left
                // alone.
                if (n == 1 && ! c.aiff)
                    esperado ^= 0x80000000u;
                int valor = 0;
                int* destino[] = { &valor, nullptr };
                // Asks for one destination channel through the integer read, which hands over
                // float samples as their raw bits. This lets one unsigned comparison serve both
                // integer and float layouts.
                ASSERT_TRUE (completo->read (destino, 1, frame, 1, false));
                EXPECT_EQ ((juce::uint32) valor, esperado) << "frame " << frame;
            }
        }
    }
}
