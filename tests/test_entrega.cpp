#include "archivos/Entrega.h"
#include "tests/SoloLectura.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    struct Carpeta
    {
        Carpeta()  { raiz.createDirectory(); }
        ~Carpeta() { raiz.deleteRecursively(); }

        juce::File con (const juce::String& nombre, const juce::MemoryBlock& datos) const
        {
            auto f = raiz.getChildFile (nombre);
            f.getParentDirectory().createDirectory();
            f.replaceWithData (datos.getData(), datos.getSize());
            return f;
        }

        juce::File raiz { juce::File::createTempFile ("velora-entrega") };
    };

    juce::MemoryBlock bytes (size_t n, char semilla)
    {
        juce::MemoryBlock m (n);
        for (size_t i = 0; i < n; ++i)
            static_cast<char*> (m.getData())[i] = static_cast<char> (semilla + static_cast<char> (i % 97));
        return m;
    }

    // What a reader of the file sees: one open, then reads until the end of what it opened.
    // (FileInputStream would not do: it takes the length from the path, which may have been renamed over.)
    juce::MemoryBlock leerHastaElFinal (const juce::File& f)
    {
        juce::MemoryBlock m;
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return m;
        char bloque[65536];
        for (;;)
        {
            const auto n = ::read (fd, bloque, sizeof (bloque));
            if (n <= 0)
                break;
            m.append (bloque, static_cast<size_t> (n));
        }
        ::close (fd);
        return m;
    }

    juce::MemoryBlock leer (const juce::File& f)
    {
        juce::MemoryBlock m;
        f.loadFileAsData (m);
        return m;
    }
}

// The temporary copy lies beside its destination, so that the final rename never crosses file systems; it
// is neither the destination nor the temporary of another destination in that folder (clips that differ
// only in their extension included), and nobody listing the folder takes it for audio.
TEST (Entrega, TemporalAlLadoYDeNadieMas)
{
    const juce::File carpeta ("/a/b");
    const juce::File destinos[] = { carpeta.getChildFile ("clip.wav"), carpeta.getChildFile ("clip.flac"),
                                    carpeta.getChildFile ("clip"), carpeta.getChildFile ("clip.wav.wav"),
                                    carpeta.getChildFile ("clip (Velora Voice).wav") };
    juce::Array<juce::File> temporales;
    for (const auto& d : destinos)
    {
        SCOPED_TRACE (d.getFileName());
        const auto t = archivoTemporalDe (d);
        EXPECT_EQ (t.getParentDirectory(), carpeta);
        for (const auto& otro : destinos)
            EXPECT_NE (t, otro);
        EXPECT_FALSE (temporales.contains (t));
        EXPECT_FALSE (t.hasFileExtension ("wav;wave;aif;aiff;aifc;flac;ogg;opus;mp3;m4a;mp4;mov;mkv;webm"));
        temporales.add (t);
    }
}

TEST (Entrega, ReemplazaElDestinoYNoDejaTemporal)
{
    Carpeta c;
    const auto resultado = c.con ("ajuste/resultado.wav", bytes (70000, 'r'));
    const auto destino = c.con ("clips/clip.wav", bytes (1000, 'o'));

    ASSERT_TRUE (reemplazarConCopia (resultado, destino));
    EXPECT_EQ (leer (destino), bytes (70000, 'r'));
    EXPECT_FALSE (archivoTemporalDe (destino).exists());
    EXPECT_TRUE (resultado.existsAsFile());   // the result is copied, not moved
}

TEST (Entrega, CreaElDestinoQueNoExiste)
{
    Carpeta c;
    const auto resultado = c.con ("resultado.wav", bytes (5000, 'r'));
    const auto destino = c.raiz.getChildFile ("nuevo (Velora Voice).wav");

    ASSERT_TRUE (reemplazarConCopia (resultado, destino));
    EXPECT_EQ (leer (destino), bytes (5000, 'r'));
}

TEST (Entrega, BorraUnTemporalQueQuedoDeAntes)
{
    Carpeta c;
    const auto resultado = c.con ("resultado.wav", bytes (3000, 'r'));
    const auto destino = c.con ("clip.wav", bytes (1000, 'o'));
    // Longer than the result: appending to it or writing over it would leave its tail behind.
    c.con ("clip.wav.velora-tmp", bytes (9000, 'x'));

    ASSERT_TRUE (reemplazarConCopia (resultado, destino));
    EXPECT_EQ (leer (destino), bytes (3000, 'r'));
    EXPECT_FALSE (archivoTemporalDe (destino).exists());
}

TEST (Entrega, FallosQueDejanElDestinoComoEstaba)
{
    struct Caso { const char* nombre; int tipo; };
    const Caso casos[] = {
        { "sin resultado", 0 },
        { "el resultado es una carpeta", 1 },
        { "el destino es una carpeta con algo dentro", 2 },
        { "carpeta del destino que no existe", 3 },
    };

    for (const auto& caso : casos)
    {
        SCOPED_TRACE (caso.nombre);
        Carpeta c;
        auto resultado = c.raiz.getChildFile ("falta.wav");
        auto destino = c.con ("clip.wav", bytes (1000, 'o'));

        if (caso.tipo == 1)
        {
            resultado = c.raiz.getChildFile ("carpeta.wav");
            resultado.createDirectory();
        }
        if (caso.tipo == 2)
        {
            resultado = c.con ("resultado.wav", bytes (2000, 'r'));
            destino = c.raiz.getChildFile ("destino.wav");
            c.con ("destino.wav/dentro", bytes (10, 'd'));
        }
        if (caso.tipo == 3)
        {
            resultado = c.con ("resultado.wav", bytes (2000, 'r'));
            destino = c.raiz.getChildFile ("no/existe/clip.wav");
        }

        EXPECT_FALSE (reemplazarConCopia (resultado, destino));
        EXPECT_FALSE (archivoTemporalDe (destino).exists());
        if (caso.tipo == 2)
            EXPECT_TRUE (destino.getChildFile ("dentro").existsAsFile());
        else if (caso.tipo == 3)
            EXPECT_FALSE (destino.exists());
        else
            EXPECT_EQ (leer (destino), bytes (1000, 'o'));
    }
}

TEST (Entrega, CarpetaSinPermisoDeEscritura)
{
    Carpeta c;
    const auto resultado = c.con ("ajuste/resultado.wav", bytes (4000, 'r'));
    const auto destino = c.con ("clips/clip.wav", bytes (1000, 'o'));
    const auto temporal = archivoTemporalDe (destino);

    bool bloqueada = false;
    {
        SoloLectura soloLectura (destino.getParentDirectory());
        bloqueada = soloLectura.activa();
        if (bloqueada)
        {
            EXPECT_FALSE (reemplazarConCopia (resultado, destino));
        }
    }
    if (! bloqueada)
        GTEST_SKIP() << "this file system lets the test user write into any folder";

    EXPECT_EQ (leer (destino), bytes (1000, 'o'));
    EXPECT_FALSE (temporal.exists());
    EXPECT_EQ (destino.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A reader polling the destination while it is replaced must see the old file or the whole new one.
TEST (Entrega, UnLectorNuncaVeUnArchivoAMedias)
{
    Carpeta c;
    const auto viejo = bytes (1 << 20, 'o');
    const auto nuevo = bytes (3 << 20, 'n');
    const auto resultado = c.con ("resultado.wav", nuevo);
    const auto copiaVieja = c.con ("viejo.wav", viejo);
    const auto destino = c.con ("clip.wav", viejo);

    std::atomic<bool> fin { false };
    std::atomic<int> lecturas { 0 }, malas { 0 };
    std::thread lector ([&]
    {
        while (! fin.load())
        {
            const auto visto = leerHastaElFinal (destino);
            if (visto != viejo && visto != nuevo)
                ++malas;
            ++lecturas;
        }
    });

    bool ok = true;
    for (int vuelta = 0; vuelta < 4 && ok; ++vuelta)
    {
        // Back and forth; File::replaceWithData would not do for the way back, as it deletes the target
        // before renaming its temporary file.
        ok = reemplazarConCopia (resultado, destino) && reemplazarConCopia (copiaVieja, destino);
    }
    fin = true;
    lector.join();

    EXPECT_TRUE (ok);
    EXPECT_GT (lecturas.load(), 0);
    EXPECT_EQ (malas.load(), 0);
}
