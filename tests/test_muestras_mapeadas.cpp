#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The direct read of float stems must give, bit for bit, what the WAV reader gives; layouts it does not
// know must leave the reader in charge.
namespace
{
    struct Forma
    {
        const char* nombre;
        int canales;
        int frames;
        int basura;            // bytes of a 'JUNK' chunk before 'fmt ' (odd: padded); 0 for none
        bool extensible;       // WAVE_FORMAT_EXTENSIBLE with the IEEE float sub-format
        bool rf64;
        int alineacion = 0;    // block align written in 'fmt ' (0: the right one)
        bool segundosDatos = false;   // a second 'data' chunk after the first
        int datosDeMas = 0;    // bytes the 'data' header claims beyond the samples written
    };

    struct Bytes
    {
        std::vector<unsigned char> b;
        void texto (const char* s)             { b.insert (b.end(), s, s + 4); }
        void entero (juce::uint64 v, int n)    { for (int i = 0; i < n; ++i) b.push_back (static_cast<unsigned char> (v >> (8 * i))); }
        void relleno (size_t n, unsigned char v = 0) { b.insert (b.end(), n, v); }
    };

    // Writes the stem `pista` of fixturas::valor in the given layout, byte by byte.
    void escribir (const juce::File& destino, int pista, const Forma& f)
    {
        Bytes o;
        const auto bytesDatos = static_cast<juce::uint64> (f.frames) * static_cast<juce::uint64> (f.canales) * 4;

        o.texto (f.rf64 ? "RF64" : "RIFF");
        o.entero (f.rf64 ? 0xffffffffu : 0, 4);   // RIFF size, fixed below
        o.texto ("WAVE");
        size_t posTamanoRF64 = 0;
        if (f.rf64)
        {
            o.texto ("ds64");
            o.entero (28, 4);
            posTamanoRF64 = o.b.size();
            o.entero (0, 8);
            o.entero (bytesDatos + static_cast<juce::uint64> (f.datosDeMas), 8);
            o.entero (static_cast<juce::uint64> (f.frames), 8);
            o.entero (0, 4);
        }
        if (f.basura > 0)
        {
            o.texto ("JUNK");
            o.entero (static_cast<juce::uint64> (f.basura), 4);
            o.relleno (static_cast<size_t> (f.basura + (f.basura & 1)), 0x5a);
        }
        o.texto ("fmt ");
        o.entero (f.extensible ? 40 : 16, 4);
        o.entero (f.extensible ? 0xfffe : 3, 2);
        o.entero (static_cast<juce::uint64> (f.canales), 2);
        o.entero (48000, 4);
        o.entero (48000u * static_cast<juce::uint64> (f.canales) * 4, 4);
        o.entero (static_cast<juce::uint64> (f.alineacion != 0 ? f.alineacion : f.canales * 4), 2);
        o.entero (32, 2);
        if (f.extensible)
        {
            o.entero (22, 2);
            o.entero (32, 2);
            o.entero (f.canales == 1 ? 4u : 3u, 4);
            const unsigned char flotante[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            o.b.insert (o.b.end(), flotante, flotante + 16);
        }

        const auto datos = [&] (int desplazamiento)
        {
            o.texto ("data");
            o.entero (f.rf64 ? 0xffffffffu : bytesDatos + static_cast<juce::uint64> (f.datosDeMas), 4);
            for (int k = 0; k < f.frames; ++k)
                for (int c = 0; c < f.canales; ++c)
                {
                    const float v = fixturas::valor (pista, c, k + desplazamiento);
                    juce::uint32 bits;
                    std::memcpy (&bits, &v, 4);
                    o.entero (bits, 4);
                }
        };
        datos (0);
        if (f.segundosDatos)
            datos (5);

        if (f.rf64)
        {
            const auto tamano = static_cast<juce::uint64> (o.b.size() - 8);
            for (int i = 0; i < 8; ++i)
                o.b[posTamanoRF64 + static_cast<size_t> (i)] = static_cast<unsigned char> (tamano >> (8 * i));
        }
        else
        {
            const auto tamano = static_cast<juce::uint32> (o.b.size() - 8 + static_cast<size_t> (f.datosDeMas));
            for (int i = 0; i < 4; ++i)
                o.b[4 + static_cast<size_t> (i)] = static_cast<unsigned char> (tamano >> (8 * i));
        }
        destino.replaceWithData (o.b.data(), o.b.size());
    }

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> lectorDe (const juce::File& archivo)
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> l (juce::WavAudioFormat().createMemoryMappedReader (archivo));
        if (l != nullptr && ! l->mapEntireFile())
            l.reset();
        return l;
    }

    // Both channels of `n` frames from `inicio`, through the reader or the direct read, into buffers first
    // filled with a pattern that no read writes.
    juce::AudioBuffer<float> porLector (juce::MemoryMappedAudioFormatReader& l, juce::int64 inicio, int n)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 12345.0f, n);
        l.read (&b, 0, n, inicio, true, true);
        return b;
    }

    juce::AudioBuffer<float> directo (const MuestrasMapeadas& m, juce::int64 inicio, int n)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 12345.0f, n);
        m.leer (b.getWritePointer (0), b.getWritePointer (1), inicio, n);
        return b;
    }

    bool igualBits (float a, float b)    { return std::memcmp (&a, &b, sizeof (float)) == 0; }
}

TEST (MuestrasMapeadas, DaLosMismosBitsQueElLectorEnCadaForma)
{
    const Forma formas[] = {
        { "mono", 1, 1001, 0, false, false },
        { "estéreo con JUNK impar", 2, 4099, 5, false, false },
        { "estéreo EXTENSIBLE", 2, 777, 0, true, false },
        { "tres canales EXTENSIBLE con JUNK", 3, 513, 3, true, false },
        { "mono EXTENSIBLE con JUNK par", 1, 9000, 28, true, false },
        { "estéreo RF64", 2, 1500, 0, false, true },
        { "RF64 EXTENSIBLE con JUNK", 2, 333, 7, true, true },
    };
    Usuario u;
    for (const auto& f : formas)
    {
        SCOPED_TRACE (f.nombre);
        const auto archivo = u.archivo (juce::String ("forma.wav"));
        escribir (archivo, 3, f);
        auto lector = lectorDe (archivo);
        ASSERT_NE (lector, nullptr);
        ASSERT_EQ (lector->lengthInSamples, f.frames);
        const auto m = MuestrasMapeadas::abrir (*lector);
        ASSERT_NE (m, nullptr);
        EXPECT_EQ (m->lector, lector.get());

        // The whole stem, a block across the end, one before the start.
        const std::pair<juce::int64, int> tramos[] = { { 0, f.frames }, { f.frames - 100, 300 }, { -50, 200 }, { 17, 1 } };
        for (const auto& [inicio, n] : tramos)
        {
            const auto esperado = porLector (*lector, inicio, n);
            EXPECT_TRUE (fixturas::mismosBits (directo (*m, inicio, n), esperado)) << "desde " << inicio << ", " << n << " frames";
        }

        // A block wholly past the end is silence on both channels. (The reader fails such a read and leaves
        // a mono stem's copy channel unwritten; the mixer never asks for one.)
        juce::AudioBuffer<float> silencio (2, 64);
        silencio.clear();
        EXPECT_TRUE (fixturas::mismosBits (directo (*m, f.frames + 10, 64), silencio));
        // And the values are the stem's own, not just whatever both happen to give.
        const auto todo = directo (*m, 0, f.frames);
        EXPECT_TRUE (igualBits (todo.getSample (0, f.frames - 1), fixturas::valor (3, 0, f.frames - 1)));
        EXPECT_TRUE (igualBits (todo.getSample (1, 2), fixturas::valor (3, f.canales > 1 ? 1 : 0, 2)));
    }
}

TEST (MuestrasMapeadas, LasFormasQueNoConoceQuedanParaElLector)
{
    const Forma formas[] = {
        { "dos trozos de datos", 2, 500, 0, false, false, 0, true },
        { "alineación de bloque ajena", 2, 500, 0, false, false, 12 },
        { "datos truncados", 2, 500, 0, false, false, 0, false, 4000 },
        { "RF64 truncado", 2, 500, 0, false, true, 0, false, 4000 },
    };
    Usuario u;
    for (const auto& f : formas)
    {
        SCOPED_TRACE (f.nombre);
        const auto archivo = u.archivo ("forma.wav");
        escribir (archivo, 1, f);
        auto lector = lectorDe (archivo);
        ASSERT_NE (lector, nullptr);
        EXPECT_EQ (MuestrasMapeadas::abrir (*lector), nullptr);
    }

    // 16-bit samples are not floats: no direct read either.
    const auto entero = u.archivo ("entero.wav");
    fixturas::escribirPista (entero, 0, 300, 2, 16);
    auto lector = lectorDe (entero);
    ASSERT_NE (lector, nullptr);
    EXPECT_EQ (MuestrasMapeadas::abrir (*lector), nullptr);
}

TEST (MuestrasMapeadas, LaCabeceraSeLeeSinSalirseDeLaImagen)
{
    // Every prefix of a valid header either yields nothing or a layout whose data lies inside the prefix.
    Usuario u;
    const auto archivo = u.archivo ("forma.wav");
    escribir (archivo, 0, { "EXTENSIBLE con JUNK", 2, 10, 5, true, false });
    juce::MemoryBlock bloque;
    ASSERT_TRUE (archivo.loadFileAsData (bloque));
    for (size_t n = 0; n <= bloque.getSize(); ++n)
    {
        std::vector<unsigned char> copia (static_cast<const unsigned char*> (bloque.getData()),
                                          static_cast<const unsigned char*> (bloque.getData()) + n);
        const auto d = leerDisposicionWav (copia.empty() ? nullptr : copia.data(), n);
        if (n == bloque.getSize())
        {
            ASSERT_TRUE (d.has_value());
        }
        if (d)
        {
            EXPECT_LE (d->inicioDatos + d->frames * d->canales * 4, static_cast<juce::int64> (n));
        }
    }
}

TEST (MuestrasMapeadas, ElMezcladorDaLosMismosBitsPorAmbosCaminos)
{
    struct Caso { const char* nombre; int frames; bool estudio; int canales; float i, f; };
    const Caso casos[] = {
        { "estudio estéreo parcial", 20011, true, 2, 0.7f, 0.2f },
        { "estudio completo", 9001, true, 2, 1.0f, 0.3f },
        { "natural mono", 12345, false, 1, 0.4f, 0.6f },
    };
    for (const auto& caso : casos)
    {
        SCOPED_TRACE (caso.nombre);
        Usuario u;
        fixturas::crearCarpeta (u.archivo ("pistas"), caso.frames, caso.estudio, caso.canales);

        const auto mezclar = [&] (bool directa)
        {
            Previa previa;
            EXPECT_TRUE (previa.cargar (u.archivo ("pistas")));
            auto& m = *previa.mezclador;
            for (size_t s = 0; s < Mezclador::numPistas; ++s)
            {
                EXPECT_EQ (m.directas[s] != nullptr, m.lectores[s] != nullptr) << "pista " << s;
                if (! directa)
                    m.directas[s].reset();
            }
            m.intensidad = caso.i;
            m.fondo = caso.f;
            m.sonando = true;
            // From zero gains (a ramp over the first block), a control change mid-way, and past the end.
            auto primera = fixturas::renderizar (m, 3000);
            m.intensidad = 0.25f;
            auto resto = fixturas::renderizar (m, caso.frames, 4);
            juce::AudioBuffer<float> todo (4, 3000 + caso.frames);
            todo.clear();
            for (int c = 0; c < 2; ++c)
                todo.copyFrom (c, 0, primera, c, 0, 3000);
            for (int c = 0; c < 4; ++c)
                todo.copyFrom (c, 3000, resto, c, 0, caso.frames);
            EXPECT_FALSE (m.sonando.load());
            return todo;
        };

        const auto directa = mezclar (true);
        const auto porLectores = mezclar (false);
        EXPECT_TRUE (fixturas::mismosBits (directa, porLectores));
        EXPECT_GT (directa.getMagnitude (0, 3000 + caso.frames), 0.01f);
    }
}
