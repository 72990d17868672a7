/*
 * Checks how stored preferences and VELORA_ESTUDIO_* environment variables combine into the values
 * the program reads. The tests set up a Usuario with a preference file, variables or both, then
 * call the reading functions and compare the results with expected values. Other tests go the
 * other way: they save keys with guardarPreferencia and compare the exact text left on disk, or
 * read the raw object back. The last test compares the core counts with the CPU affinity reported
 * by the system.
 */
#include "ajustes/Instalacion.h"
#include "ajustes/Nucleos.h"
#include "ajustes/Preferencias.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <map>
#include <sched.h>
#include <optional>

namespace
{
    struct Lectura
    {
        juce::String modo, limpiador;
        bool ajustar;
        double intensidad, fondo;
    };

    // The fallbacks 100 and 0 passed here are the ones the table rows expect when neither the file
    // nor a variable supplies a number.
    Lectura leerTodo()
    {
        // The values are matched to the fields of Lectura by position, so reordering either side
        // alone would mix up the two strings or the two doubles.
        return { modoGuardado(), limpiadorElegido(), ajustarAlTerminar(),
                 valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0),
                 valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0) };
    }
}

TEST (Preferencias, LecturasConArchivoYVariables)
{
    using Entorno = std::map<std::string, std::string>;
    struct Caso
    {
        const char* nombre;
        // An empty string is a different case from nullptr: it creates a file with no content.
        const char* archivo;       // nullptr: no file
        Entorno entorno;
        Lectura esperado;
    };

    // An empty variable is not treated alike everywhere: an empty MODO hides the stored "natural"
    // and yields "estudio", while an empty AJUSTAR or INTENSIDAD leaves the stored value in force.
    // For AJUSTAR, "false" and "no" both read as true, and "0" reads as false. A FONDO that is set
    // but unusable does not fall back to the file: "abc" over a stored 20 gives 0, and "180" is
    // clamped to 100.
    const Caso casos[] = {
        { "sin archivo", nullptr, {}, { "estudio", "rapido", true, 100, 0 } },
        { "valores guardados", R"({"modo": "natural", "ajustar": false, "intensidad": 35, "fondo": 12.5})", {},
          { "natural", "rapido", false, 35, 12.5 } },
        { "modo vacio en el entorno", R"({"modo": "natural"})", { { "VELORA_ESTUDIO_MODO", "" } },
          { "estudio", "rapido", true, 100, 0 } },
        { "modo distingue mayusculas", R"({"modo": "Natural"})", {}, { "estudio", "rapido", true, 100, 0 } },
        { "modo de otro tipo", R"({"modo": 7})", {}, { "estudio", "rapido", true, 100, 0 } },
        { "modo del entorno", "{}", { { "VELORA_ESTUDIO_MODO", "natural" } }, { "natural", "rapido", true, 100, 0 } },
        { "ajustar vacio se ignora", R"({"ajustar": false})", { { "VELORA_ESTUDIO_AJUSTAR", "" } },
          { "estudio", "rapido", false, 100, 0 } },
        { "ajustar false es verdadero", R"({"ajustar": false})", { { "VELORA_ESTUDIO_AJUSTAR", "false" } },
          { "estudio", "rapido", true, 100, 0 } },
        { "ajustar no es verdadero", R"({"ajustar": false})", { { "VELORA_ESTUDIO_AJUSTAR", "no" } },
          { "estudio", "rapido", true, 100, 0 } },
        { "ajustar 0 es falso", "{}", { { "VELORA_ESTUDIO_AJUSTAR", "0" } }, { "estudio", "rapido", false, 100, 0 } },
        { "limites", R"({"intensidad": 250, "fondo": -4})", {}, { "estudio", "rapido", true, 100, 0 } },
        { "fondo del entorno por encima", R"({"fondo": 20})", { { "VELORA_ESTUDIO_FONDO", "180" } },
          { "estudio", "rapido", true, 100, 100 } },
        { "fondo negativo", "{}", { { "VELORA_ESTUDIO_FONDO", "-3" } }, { "estudio", "rapido", true, 100, 0 } },
        { "fondo sin numero", R"({"fondo": 20})", { { "VELORA_ESTUDIO_FONDO", "abc" } }, { "estudio", "rapido", true, 100, 0 } },
        { "fondo con numero al principio", "{}", { { "VELORA_ESTUDIO_FONDO", "42.5 dB" } }, { "estudio", "rapido", true, 100, 42.5 } },
        { "fondo nan", "{}", { { "VELORA_ESTUDIO_FONDO", "nan" } }, { "estudio", "rapido", true, 100, 0 } },
        { "intensidad vacia se ignora", R"({"intensidad": 40})", { { "VELORA_ESTUDIO_INTENSIDAD", "" } },
          { "estudio", "rapido", true, 40, 0 } },
        { "limpiador sin modelo", R"({"limpiador": "v2"})", {}, { "estudio", "rapido", true, 100, 0 } },
        { "limpiador desconocido", R"({"limpiador": "v3"})", {}, { "estudio", "rapido", true, 100, 0 } },
        { "archivo danado", R"({"modo": "natural", )", {}, { "estudio", "rapido", true, 100, 0 } },
        { "archivo con un array", R"(["natural"])", {}, { "estudio", "rapido", true, 100, 0 } },
        { "archivo vacio", "", {}, { "estudio", "rapido", true, 100, 0 } },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Usuario u;
        if (c.archivo != nullptr)
            u.crear (".local/share/Velora Voz/estudio.json", c.archivo);
        // Variables and file must both be in place before leerTodo runs, since the rows check
        // which of the two wins.
        for (const auto& [k, v] : c.entorno)
            u.variables.poner (k, v);

        const auto l = leerTodo();
        EXPECT_EQ (l.modo, c.esperado.modo);
        EXPECT_EQ (l.limpiador, c.esperado.limpiador);
        EXPECT_EQ (l.ajustar, c.esperado.ajustar);
        // This comparison fails if either side is NaN, so the "nan" row proves that a real 0 comes
        // out.
        EXPECT_DOUBLE_EQ (l.intensidad, c.esperado.intensidad);
        EXPECT_DOUBLE_EQ (l.fondo, c.esperado.fondo);
    }
}

// Separates what is stored from what is in effect: "v2" is saved once, and the answer then changes
// with the model file and the variable while the stored value stays put.
TEST (Preferencias, LimpiadorSigueAlModeloSinCorregirElArchivo)
{
    Usuario u;
    const auto script = u.crear ("motor/velora.py", "--limpiador --pistas");
    u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
    guardarPreferencia ("limpiador", "v2");

    EXPECT_EQ (limpiadorElegido(), "rapido");
    // Creating the model is the only change between the two readings, so it alone turns "rapido"
    // into "v2".
    const auto modelo = u.crear ("motor/modelos/reuse_la.onnx");
    EXPECT_EQ (limpiadorElegido(), "v2");
    // An empty value here overrides the stored "v2" even though the model exists.
    u.variables.poner ("VELORA_ESTUDIO_LIMPIADOR", "");
    EXPECT_EQ (limpiadorElegido(), "rapido");
    // The variable goes first; otherwise the last "rapido" could come from it and not from the
    // deleted model.
    u.variables.quitar ("VELORA_ESTUDIO_LIMPIADOR");
    modelo.deleteFile();
    EXPECT_EQ (limpiadorElegido(), "rapido");
    // Reads the raw object, without the fallback that limpiadorElegido applies, to show that the
    // file still says "v2".
    EXPECT_EQ (leerPreferencias()["limpiador"].toString(), "v2");
}

TEST (Preferencias, EscrituraMezclaConLoQueHayEnDisco)
{
    Usuario u;
    const auto archivo = archivoPreferencias();

    guardarPreferencia ("modo", "natural");   // creates the folder and the file
    ASSERT_TRUE (archivo.existsAsFile());
    // The comparison is exact: CRLF line ends, two spaces of indentation and no line end after the
    // closing brace.
    EXPECT_EQ (archivo.loadFileAsString(), "{\r\n  \"modo\": \"natural\"\r\n}");

    // Another instance adds a key of its own meanwhile; it survives, in its place.
    archivo.replaceWithText ("{\r\n  \"otra\": [1, 2],\r\n  \"modo\": \"natural\"\r\n}", false, false, nullptr);
    // These saves must start from the text now on disk, not from what the first save wrote, or
    // "otra" would be lost.
    guardarPreferencia ("ajustar", false);
    guardarPreferencia ("fondo", 25.5);
    guardarPreferencia ("modo", "estudio");
    guardarPreferencia ("intensidad", 80);

    // "modo" keeps its second place although it is saved after "ajustar" and "fondo", because
    // replacing a value does not move its key; new keys go to the end in the order they were
    // saved. The array is laid out again, one element per line, and the integer 80 is written
    // without a decimal point.
    EXPECT_EQ (archivo.loadFileAsString(),
               "{\r\n  \"otra\": [\r\n    1,\r\n    2\r\n  ],\r\n  \"modo\": \"estudio\",\r\n  \"ajustar\": false,\r\n"
               "  \"fondo\": 25.5,\r\n  \"intensidad\": 80\r\n}");
    EXPECT_EQ (modoGuardado(), "estudio");
    EXPECT_FALSE (ajustarAlTerminar());
    EXPECT_DOUBLE_EQ (valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0), 25.5);
}

TEST (Preferencias, ArchivoDanadoOArraySeReemplazaPorUnObjeto)
{
    // The first text is valid JSON but not an object, the second does not parse, and the third
    // starts with bytes that never occur in UTF-8.
    for (const auto* contenido : { "[1, 2, 3]", "{ roto", "\xff\xfe basura" })
    {
        SCOPED_TRACE (contenido);
        Usuario u;
        const auto archivo = u.crear (".local/share/Velora Voz/estudio.json", contenido);
        EXPECT_EQ (modoGuardado(), "estudio");
        guardarPreferencia ("modo", "natural");
        // Nothing of the previous content may remain, so the result equals that of a first save
        // with no file.
        EXPECT_EQ (archivo.loadFileAsString(), "{\r\n  \"modo\": \"natural\"\r\n}");
        EXPECT_EQ (modoGuardado(), "natural");
    }
}

TEST (Preferencias, SonoridadYNucleos)
{
    struct Caso
    {
        const char* nombre;
        const char* archivo;
        std::map<std::string, std::string> entorno;
        // Two columns are needed because the fallback depends on the mode: "-16" for "estudio" and
        // "mantener" for "natural". A valid stored value applies to both.
        const char* estudio;    // sonoridadElegida ("estudio")
        const char* natural;    // sonoridadElegida ("natural")
        // Stays 0 when no usable count is found; nucleosParaMotor turns that 0 into the affinity
        // count.
        int nucleos;
    };
    // Values are rejected, not rounded or clamped: -16.4 does not become "-16", and 2.5, -4 and
    // 1e12 cores all give 0. An invalid variable also hides a valid stored value, so "-200" over
    // "-14" gives the mode's fallback, and "3 nucleos" gives 0 although FONDO accepts a leading
    // number. Empty variables are ignored.
    const Caso casos[] = {
        { "sin archivo", nullptr, {}, "-16", "mantener", 0 },
        { "guardadas", R"({"sonoridad": "-14", "nucleos": 3})", {}, "-14", "-14", 3 },
        { "numero guardado como numero", R"({"sonoridad": -23})", {}, "-23", "-23", 0 },
        { "mantener en estudio", R"({"sonoridad": "mantener"})", {}, "mantener", "mantener", 0 },
        { "no elegible", R"({"sonoridad": "-18", "nucleos": 0})", {}, "-16", "mantener", 0 },
        { "numero no entero", R"({"sonoridad": -16.4, "nucleos": 2.5})", {}, "-16", "mantener", 0 },
        { "de otro tipo", R"({"sonoridad": [-16], "nucleos": "cuatro"})", {}, "-16", "mantener", 0 },
        { "palabra inglesa no se guarda", R"({"sonoridad": "keep"})", {}, "-16", "mantener", 0 },
        { "nucleos negativos", R"({"nucleos": -4})", {}, "-16", "mantener", 0 },
        { "nucleos enormes", R"({"nucleos": 1e12})", {}, "-16", "mantener", 0 },
        { "del entorno", R"({"sonoridad": "-14", "nucleos": 3})",
          { { "VELORA_ESTUDIO_SONORIDAD", "-24" }, { "VELORA_ESTUDIO_NUCLEOS", "6" } }, "-24", "-24", 6 },
        { "entorno vacio se ignora", R"({"sonoridad": "-14", "nucleos": 3})",
          { { "VELORA_ESTUDIO_SONORIDAD", "" }, { "VELORA_ESTUDIO_NUCLEOS", "" } }, "-14", "-14", 3 },
        { "entorno no valido", R"({"sonoridad": "-14", "nucleos": 3})",
          { { "VELORA_ESTUDIO_SONORIDAD", "-200" }, { "VELORA_ESTUDIO_NUCLEOS", "3 nucleos" } }, "-16", "mantener", 0 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Usuario u;
        if (c.archivo != nullptr)
            u.crear (".local/share/Velora Voz/estudio.json", c.archivo);
        for (const auto& [k, v] : c.entorno)
            u.variables.poner (k, v);
        EXPECT_EQ (sonoridadElegida ("estudio"), c.estudio);
        EXPECT_EQ (sonoridadElegida ("natural"), c.natural);
        EXPECT_EQ (nucleosGuardados(), c.nucleos);
    }

    for (const auto* v : valoresSonoridad)
        EXPECT_TRUE (sonoridadValida (v)) << v;
    // Matching is exact: a trailing space, a missing sign or a capital letter is enough to fail,
    // and so is "-17", a whole number that is not on the list.
    for (const auto* v : { "", "-16 ", "keep", "-17", "16", "Mantener" })
        EXPECT_FALSE (sonoridadValida (v)) << v;
}

TEST (Nucleos, AfinidadYEleccion)
{
    cpu_set_t conjunto;
    CPU_ZERO (&conjunto);
    // Process id 0 means the calling thread, so the expected count is the CPUs it may run on, not
    // those installed: a run restricted to 2 of 8 CPUs expects 2.
    ASSERT_EQ (::sched_getaffinity (0, sizeof (conjunto), &conjunto), 0);
    EXPECT_EQ (nucleosDeAfinidad(), CPU_COUNT (&conjunto));
    EXPECT_EQ (nucleosParaMotor (0), nucleosDeAfinidad());
    EXPECT_EQ (nucleosParaMotor (-3), nucleosDeAfinidad());
    // A positive request is returned unchanged, even where fewer than 5 CPUs are available.
    EXPECT_EQ (nucleosParaMotor (5), 5);
}
