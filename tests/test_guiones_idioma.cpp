/*
 * Runs scripts from the source tree as child processes, each in a fresh Entorno, and searches
 * their output for a fragment in the expected language. The first test walks a table: a case's
 * variables go into the environment, the script's name picks the arguments or PATH that bring out
 * a known message, and the output is checked for one language and against the other. The second
 * lets an install finish in each language. Variables have to be set before ejecutar starts the
 * run.
 */
#include "tests/Entorno.h"

#include <gtest/gtest.h>

// The project's scripts speak the interface's language, chosen by the app's rule: VELORA_VOZ_IDIOMA when it
// starts with es or en, else the environment in gettext order (LANGUAGE's first entry, LC_ALL, LC_MESSAGES, LANG).

namespace
{
    juce::File raizDelCodigo()   { return carpetaDePruebas().getParentDirectory(); }

    // Stand-ins for the package tools, so that setup finds every package missing and "installs" them.
    juce::File herramientasFingidas (const Entorno& e)
    {
        const auto carpeta = e.carpeta ("herramientas");
        // A failing dpkg-query reads as "not installed", apt-get succeeds without touching the
        // system, and id prints 0, root's user id, whatever it is asked.
        const std::pair<const char*, const char*> guiones[] = {
            { "dpkg-query", "#!/bin/sh\nexit 1\n" },
            { "apt-get", "#!/bin/sh\nexit 0\n" },
            { "id", "#!/bin/sh\necho 0\n" },
        };
        for (const auto& [nombre, texto] : guiones)
        {
            const auto f = carpeta.getChildFile (nombre);
            // The explicit "\n" matters: with a carriage return the first line would name an
            // interpreter "/bin/sh\r", which does not exist.
            f.replaceWithText (texto, false, false, "\n");
            // Without this bit the PATH search passes over the file and could reach the real tool
            // in /usr/bin.
            f.setExecutePermission (true);
        }
        return carpeta;
    }

    struct Caso
    {
        const char* nombre;
        const char* guion;                               // relative to the source tree
        std::map<std::string, std::string> idioma;       // language variables of the run
        const char* espera;                              // a fragment of what it must print
        const char* noEspera;                            // the other language's form of it
    };
}

TEST (GuionesIdioma, MensajesEnElIdiomaDeLaInterfaz)
{
    using V = std::map<std::string, std::string>;
    const char* usoEs = "uso: ";
    const char* usoEn = "usage: ";
    // " EN-gb " wins over a Spanish LANG despite its blanks and capitals; "fr" matches neither
    // language, so LC_ALL decides; of "en_GB:es" just en_GB counts. Catalan, or no variable at
    // all, gives English.
    const Caso casos[] = {
        { "instalar, variable es", "paquete_estudio/instalar", V { { "VELORA_VOZ_IDIOMA", "es" }, { "LANG", "en_US.UTF-8" } }, usoEs, usoEn },
        { "instalar, variable EN con blancos", "paquete_estudio/instalar", V { { "VELORA_VOZ_IDIOMA", " EN-gb " }, { "LANG", "es_ES.UTF-8" } }, usoEn, usoEs },
        { "instalar, variable fr cae al sistema", "paquete_estudio/instalar", V { { "VELORA_VOZ_IDIOMA", "fr" }, { "LC_ALL", "es_MX.UTF-8" } }, usoEs, usoEn },
        { "instalar, LANG es", "paquete_estudio/instalar", V { { "LANG", "es_ES.UTF-8" } }, usoEs, usoEn },
        { "instalar, LANGUAGE antes que LANG", "paquete_estudio/instalar", V { { "LANGUAGE", "en_GB:es" }, { "LANG", "es_ES.UTF-8" } }, usoEn, usoEs },
        { "instalar, LC_MESSAGES antes que LANG", "paquete_estudio/instalar", V { { "LC_MESSAGES", "es_AR" }, { "LANG", "en_US" } }, usoEs, usoEn },
        { "instalar, catalan", "paquete_estudio/instalar", V { { "LANG", "ca_ES.UTF-8" } }, usoEn, usoEs },
        { "instalar, nada", "paquete_estudio/instalar", V {}, usoEn, usoEs },
        { "setup, es", "scripts/setup", V { { "LANG", "es_ES.UTF-8" } }, "setup: instalando ", "setup: installing " },
        { "setup, en", "scripts/setup", V { { "VELORA_VOZ_IDIOMA", "en" }, { "LANG", "es_ES.UTF-8" } }, "setup: installing ", "setup: instalando " },
        { "demo, es", "paquete_estudio/demo", V { { "LANG", "es_ES.UTF-8" } }, "falta espeak-ng", "espeak-ng is missing" },
        { "demo, en", "paquete_estudio/demo", V { { "LANG", "en_US.UTF-8" } }, "espeak-ng is missing", "falta espeak-ng" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Entorno e;
        for (const auto& [k, v] : c.idioma)
            e.variables[k] = v;

        juce::StringArray argumentos;
        const juce::String guion (c.guion);
        // For setup the stubs come first in PATH and shadow the real tools, while /usr/bin and
        // /bin still supply the rest. For demo, PATH holds one folder where nothing is put.
        if (guion.endsWith ("instalar"))
            argumentos = { "una", "dos" };   // one folder too many: its usage line
        else if (guion.endsWith ("setup"))
            e.variables["PATH"] = (herramientasFingidas (e).getFullPathName() + ":/usr/bin:/bin").toStdString();
        else
            e.variables["PATH"] = e.carpeta ("sin-programas").getFullPathName().toStdString();   // no espeak-ng

        const auto r = e.ejecutar (raizDelCodigo().getChildFile (guion).getFullPathName(), argumentos, 60000);
        // A timeout ends the whole test, later cases included; the EXPECT checks below let the
        // table go on.
        ASSERT_FALSE (r.agotado);
        EXPECT_TRUE (r.salida.contains (juce::String::fromUTF8 (c.espera))) << r.codigo << ": " << r.salida;
        EXPECT_FALSE (r.salida.contains (juce::String::fromUTF8 (c.noEspera))) << r.salida;
    }
}

// A completed install says where the package went, in either language.
TEST (GuionesIdioma, InstalarDiceDondeQuedo)
{
    for (const auto& [idioma, texto] : { std::pair { "es", "paquete Estudio instalado en: " },
                                         std::pair { "en", "Studio package installed in: " } })
    {
        SCOPED_TRACE (idioma);
        Entorno e;
        e.variables["VELORA_VOZ_IDIOMA"] = idioma;
        const auto destino = e.carpeta ("destino").getChildFile ("Estudio");
        const auto r = e.ejecutar (raizDelCodigo().getChildFile ("paquete_estudio/instalar").getFullPathName(),
                                   { destino.getFullPathName() }, 30000);
        EXPECT_EQ (r.codigo, 0) << r.salida;
        // Joining text and path makes the right words with another folder fail too.
        EXPECT_TRUE (r.salida.contains (juce::String (texto) + destino.getFullPathName())) << r.salida;
    }
}
