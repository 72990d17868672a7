#include "archivos/Entrega.h"
#include "tests/SoloLectura.h"
#include "tests/Temporales.h"
#include "tests/Bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <unistd.h>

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
}

TEST (Entrega, CadaTemporalEsNuevoCortoYDeEsteProceso)
{
    // Two runs on one clip once shared "<result>.velora-tmp", which the writer deleted and recreated: one
    // lost its finished result. Each temporary is now new (O_EXCL), named for its process and call, and
    // short whatever the result's name (a 236-byte name plus ".velora-tmp" did not fit in 255).
    Carpeta c;
    int error = -1;
    auto a = Temporal::crear (c.raiz, error);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (error, 0);
    auto b = Temporal::crear (c.raiz, error);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a->archivo(), b->archivo());
    for (const auto* t : { a.get(), b.get() })
    {
        EXPECT_TRUE (Temporal::esNombreTemporal (t->archivo().getFileName())) << t->archivo().getFileName();
        EXPECT_LT (t->archivo().getFileName().getNumBytesAsUTF8(), 120);
        EXPECT_TRUE (t->archivo().getFileName().startsWith ("." + juce::String (getpid()) + "-"));
        EXPECT_TRUE (t->archivo().existsAsFile());
        // Beside its destination, so the final rename never crosses file systems, and nobody listing the
        // folder takes it for audio.
        EXPECT_EQ (t->archivo().getParentDirectory(), c.raiz);
        EXPECT_FALSE (t->archivo().hasFileExtension ("wav;wave;aif;aiff;aifc;flac;ogg;opus;mp3;m4a;mp4;mov;mkv;webm"));
    }
    EXPECT_EQ (temporalesEn (c.raiz), 2);
    a.reset();
    b.reset();
    EXPECT_EQ (temporalesEn (c.raiz), 0);   // gone when dropped

    // A name of that form is never taken over: creating it again fails rather than truncating it.
    EXPECT_EQ (Temporal::crear (c.raiz.getChildFile ("no-existe"), error), nullptr);
    EXPECT_EQ (error, ENOENT);

    // Other names are not temporaries of this program.
    for (const char* nombre : { "clip.wav.velora-tmp", ".velora-tmp", ".1-2-3-.velora-tmp", ".a-2-3-h.velora-tmp",
                                ".0-2-3-h.velora-tmp", "1-2-3-h.velora-tmp", ".1-2-3-h.velora-tmp.wav" })
        EXPECT_FALSE (Temporal::esNombreTemporal (nombre)) << nombre;
    EXPECT_TRUE (Temporal::esNombreTemporal (".12-345-6-nodo-1.velora-tmp"));
}

TEST (Entrega, UnResultadoDeNombreLargoTieneTemporal)
{
    // A result name that just fits (255 bytes): its temporary fits too, and the result keeps its name.
    Carpeta c;
    const auto resultado = c.con ("ajuste/resultado.wav", bytes (5000, 'r'));
    const auto nombre = juce::String::repeatedString ("n", 255 - 4) + ".wav";
    const auto destino = c.raiz.getChildFile (nombre);
    int error = 0;
    ASSERT_TRUE (reemplazarConCopia (resultado, destino, &error)) << error;
    EXPECT_EQ (bytes (destino), bytes (5000, 'r'));
    EXPECT_EQ (temporalesEn (c.raiz), 0);

    // One byte more does not fit any file system's name: the failure says so.
    EXPECT_FALSE (reemplazarConCopia (resultado, c.raiz.getChildFile ("n" + nombre), &error));
    EXPECT_EQ (error, ENAMETOOLONG);
    EXPECT_EQ (temporalesEn (c.raiz), 0);
}

TEST (Entrega, ReemplazaElDestinoYNoDejaTemporal)
{
    Carpeta c;
    const auto resultado = c.con ("ajuste/resultado.wav", bytes (70000, 'r'));
    const auto destino = c.con ("clips/clip.wav", bytes (1000, 'o'));

    ASSERT_TRUE (reemplazarConCopia (resultado, destino));
    EXPECT_EQ (bytes (destino), bytes (70000, 'r'));
    EXPECT_EQ (temporalesEn (destino.getParentDirectory()), 0);
    EXPECT_TRUE (resultado.existsAsFile());   // the result is copied, not moved
}

TEST (Entrega, CreaElDestinoQueNoExiste)
{
    Carpeta c;
    const auto resultado = c.con ("resultado.wav", bytes (5000, 'r'));
    const auto destino = c.raiz.getChildFile ("nuevo (Velora Voice).wav");

    ASSERT_TRUE (reemplazarConCopia (resultado, destino));
    EXPECT_EQ (bytes (destino), bytes (5000, 'r'));
}

TEST (Entrega, BorraLoQueDejoUnaEjecucionMatadaYNadaMas)
{
    // A run killed while saving leaves its temporary; the next replacement in that folder removes it, as it
    // removes only what it can tell is such a leftover: its name, this machine, a process that is gone,
    // a regular file of this user. A live run's temporary and a user's files stay.
    Carpeta c;
    const auto resultado = c.con ("resultado.wav", bytes (3000, 'r'));
    const auto destino = c.con ("clip.wav", bytes (1000, 'o'));

    char maquina[256] = {};
    gethostname (maquina, sizeof (maquina) - 1);
    // A pid no process has (above the kernel's limit) and one that runs but started at another time.
    const auto muerto = c.con (".2147483000-12345-1-" + juce::String (maquina) + ".velora-tmp", bytes (9000, 'x'));
    const auto reutilizado = c.con ("." + juce::String (getpid()) + "-1-1-" + juce::String (maquina) + ".velora-tmp", bytes (10, 'x'));
    const auto deOtraMaquina = c.con (".2147483000-12345-1-otra-maquina-que-no-es-esta.velora-tmp", bytes (10, 'x'));
    const auto delUsuario = c.con ("clip.wav.velora-tmp", bytes (10, 'u'));
    int error = 0;
    auto vivo = Temporal::crear (c.raiz, error);
    ASSERT_NE (vivo, nullptr);
    const auto enlace = c.raiz.getChildFile (".2147483001-12345-1-" + juce::String (maquina) + ".velora-tmp");
    ASSERT_TRUE (delUsuario.createSymbolicLink (enlace, false));

    ASSERT_TRUE (reemplazarConCopia (resultado, destino));
    EXPECT_EQ (bytes (destino), bytes (3000, 'r'));
    EXPECT_FALSE (muerto.exists());
    EXPECT_FALSE (reutilizado.exists());
    EXPECT_TRUE (deOtraMaquina.existsAsFile());
    EXPECT_TRUE (vivo->archivo().existsAsFile());
    EXPECT_EQ (bytes (delUsuario), bytes (10, 'u'));
    EXPECT_TRUE (enlace.isSymbolicLink());   // a link is never a temporary of this program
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
        EXPECT_EQ (temporalesEn (destino.getParentDirectory()), 0);
        if (caso.tipo == 2)
            EXPECT_TRUE (destino.getChildFile ("dentro").existsAsFile());
        else if (caso.tipo == 3)
            EXPECT_FALSE (destino.exists());
        else
            EXPECT_EQ (bytes (destino), bytes (1000, 'o'));
    }
}

TEST (Entrega, CarpetaSinPermisoDeEscritura)
{
    Carpeta c;
    const auto resultado = c.con ("ajuste/resultado.wav", bytes (4000, 'r'));
    const auto destino = c.con ("clips/clip.wav", bytes (1000, 'o'));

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

    EXPECT_EQ (bytes (destino), bytes (1000, 'o'));
    EXPECT_EQ (temporalesEn (destino.getParentDirectory()), 0);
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
