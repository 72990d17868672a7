/*
 * Checks how a clip's handling is chosen: directly, by asking the user, or by applying saved
 * values without asking. The first tests feed DatosAjuste values straight into the rule and into
 * the function that explains why saved values were dropped. The later ones call elegirModoAjuste,
 * which gathers the same facts from a real clip, the environment variables and the engine script.
 * Both groups start from a setup where asking is the answer and then change it.
 */
#include "ajustes/Instalacion.h"
#include "panel_resolve/ModoAjuste.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

namespace
{
    // Meets every condition, with free space exactly at the minimum. Background and intensity keep
    // their defaults, which count as neutral, so a case changes only what it is about.
    DatosAjuste apto()
    {
        DatosAjuste d;
        d.admitePistas = true;
        d.duracion = 60.0;
        d.carpetaCreada = true;
        d.bytesLibres = espacioMinimoAjuste;
        d.ajustarAlTerminar = true;
        d.modo = "estudio";
        return d;
    }
}

TEST (ModoAjuste, Regla)
{
    struct Caso { const char* nombre; std::function<void (DatosAjuste&)> cambiar; int esperado; };
    // Both limits are inclusive: 900 s and 3221225472 bytes (3 x 1024^3) still ask, while 900.5 s
    // or one byte less go direct. NaN needs care, because every ordered comparison with it is
    // false and a bare "longer than 900" test would let it through. With asking turned off, saved
    // values matter only if they change the result: in "natural" mode the background does and the
    // intensity does not.
    const Caso casos[] = {
        { "todo en orden y se pregunta",      [] (DatosAjuste&) {},                                  ajustePreguntar },
        { "motor sin pistas",                 [] (DatosAjuste& d) { d.admitePistas = false; },        ajusteDirecto },
        { "clip ilegible",                    [] (DatosAjuste& d) { d.duracion = 0.0; },              ajusteDirecto },
        { "clip de 900 s justos",             [] (DatosAjuste& d) { d.duracion = 900.0; },            ajustePreguntar },
        { "clip de 900.5 s",                  [] (DatosAjuste& d) { d.duracion = 900.5; },            ajusteDirecto },
        { "duracion NaN",                     [] (DatosAjuste& d) { d.duracion = std::nan (""); },    ajusteDirecto },
        { "sin carpeta de trabajo",           [] (DatosAjuste& d) { d.carpetaCreada = false; },       ajusteDirecto },
        { "3 GiB libres justos",              [] (DatosAjuste& d) { d.bytesLibres = 3221225472; },    ajustePreguntar },
        { "un byte menos de 3 GiB",           [] (DatosAjuste& d) { d.bytesLibres = 3221225471; },    ajusteDirecto },
        { "sin preguntar, valores neutros",   [] (DatosAjuste& d) { d.ajustarAlTerminar = false; },   ajusteDirecto },
        { "sin preguntar, fondo 1",           [] (DatosAjuste& d) { d.ajustarAlTerminar = false; d.fondo = 1.0; }, ajusteAutomatico },
        { "sin preguntar, intensidad 99",     [] (DatosAjuste& d) { d.ajustarAlTerminar = false; d.intensidad = 99.0; }, ajusteAutomatico },
        { "natural, intensidad 40",           [] (DatosAjuste& d) { d.ajustarAlTerminar = false; d.intensidad = 40.0; d.modo = "natural"; }, ajusteDirecto },
        { "natural, fondo 25",                [] (DatosAjuste& d) { d.ajustarAlTerminar = false; d.fondo = 25.0; d.modo = "natural"; }, ajusteAutomatico },
        { "sin pistas gana a preguntar",      [] (DatosAjuste& d) { d.admitePistas = false; d.fondo = 50.0; }, ajusteDirecto },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // A fresh copy for each case, so changes do not pile up.
        auto d = apto();
        c.cambiar (d);
        EXPECT_EQ (decidirModoAjuste (d), c.esperado);
    }
}

// Saved values that would change the result but cannot be applied are reported with their reason; values
// that change nothing, or that can be applied, are not.
TEST (ModoAjuste, MotivoSinAjuste)
{
    struct Caso { const char* nombre; std::function<void (DatosAjuste&)> cambiar; int esperado; };
    // A reason needs both a limit that was hit and a saved value that would have had an effect. A
    // 900.5 s clip with neutral values reports nothing, and neither does one in "natural" mode
    // with intensity 40. An engine without stems or an unreadable clip gives no reason even when a
    // limit is also exceeded: zero duration with zero free bytes yields sinMotivo.
    const Caso casos[] = {
        { "clip largo con fondo",              [] (DatosAjuste& d) { d.duracion = 900.5; d.fondo = 25.0; },          clipDemasiadoLargo },
        { "clip largo con intensidad",         [] (DatosAjuste& d) { d.duracion = 3600.0; d.intensidad = 70.0; },    clipDemasiadoLargo },
        { "clip largo sin preguntar, fondo",   [] (DatosAjuste& d) { d.duracion = 901.0; d.fondo = 1.0; d.ajustarAlTerminar = false; }, clipDemasiadoLargo },
        { "clip largo, valores neutros",       [] (DatosAjuste& d) { d.duracion = 900.5; },                          sinMotivo },
        { "natural largo, intensidad 40",      [] (DatosAjuste& d) { d.duracion = 900.5; d.intensidad = 40.0; d.modo = "natural"; }, sinMotivo },
        { "900 s justos con fondo",            [] (DatosAjuste& d) { d.duracion = 900.0; d.fondo = 25.0; },          sinMotivo },
        { "un byte menos de 3 GiB, fondo",     [] (DatosAjuste& d) { d.bytesLibres = 3221225471; d.fondo = 25.0; },  pocoEspacio },
        { "3 GiB justos con fondo",            [] (DatosAjuste& d) { d.fondo = 25.0; },                              sinMotivo },
        { "poco espacio, valores neutros",     [] (DatosAjuste& d) { d.bytesLibres = 0; },                           sinMotivo },
        { "motor sin pistas no es un limite",  [] (DatosAjuste& d) { d.admitePistas = false; d.duracion = 1000.0; d.fondo = 25.0; }, sinMotivo },
        { "clip ilegible no es un limite",     [] (DatosAjuste& d) { d.duracion = 0.0; d.bytesLibres = 0; d.fondo = 25.0; }, sinMotivo },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        auto d = apto();
        c.cambiar (d);
        EXPECT_EQ (motivoSinAjuste (d), c.esperado);
        if (c.esperado != sinMotivo)
        {
            // Ties the two functions together: whenever a reason is given, the rule must have
            // chosen the direct mode for the same data.
            EXPECT_EQ (decidirModoAjuste (d), ajusteDirecto);
        }
    }
}

TEST (ModoAjuste, Nombres)
{
    EXPECT_EQ (nombreModoAjuste (ajusteDirecto), "directo");
    EXPECT_EQ (nombreModoAjuste (ajustePreguntar), "preguntar");
    EXPECT_EQ (nombreModoAjuste (ajusteAutomatico), "automatico");
}

namespace
{
    // A user whose engine script claims stems, and clips of chosen lengths at 1000 Hz (small files).
    struct ConMotor
    {
        ConMotor()
        {
            // The script is nothing but a Python comment; the text "--pistas" in it is enough for
            // the engine to count as able to produce stems.
            const auto script = usuario.crear ("motor/velora_estudio.py", "# --pistas\n");
            usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
        }

        juce::File clip (const juce::String& nombre, double segundos) const
        {
            const auto f = usuario.archivo (nombre);
            // At 1000 Hz each millisecond is one frame, so 900.5 s is exactly 900500 frames and
            // the duration limit can be tested without rounding.
            escribirWav (f, static_cast<int> (segundos * 1000.0), 1000.0);
            return f;
        }

        Usuario usuario;
    };
}

TEST (ModoAjuste, ElegirLeeElClipYLasPreferencias)
{
    ConMotor m;
    const auto corto = m.clip ("corto.wav", 2.0);

    EXPECT_EQ (elegirModoAjuste (corto, "estudio"), ajustePreguntar);   // "ajustar" defaults to true
    // Choosing a mode also creates the work folder, since the rule needs to know whether that can
    // be done.
    EXPECT_TRUE (carpetaTrabajo().isDirectory());

    // The duration read back must be exactly 900; the slightest excess would push the clip over
    // the inclusive limit checked next.
    EXPECT_EQ (duracionDeClip (m.clip ("900.wav", 900.0)), 900.0);
    EXPECT_EQ (elegirModoAjuste (m.clip ("900.wav", 900.0), "estudio"), ajustePreguntar);
    EXPECT_EQ (elegirModoAjuste (m.clip ("largo.wav", 900.5), "estudio"), ajusteDirecto);
    // A file that is not audio and a file that does not exist end the same way, in the direct mode
    // and without an error.
    EXPECT_EQ (elegirModoAjuste (m.usuario.crear ("roto.wav", "no es audio"), "estudio"), ajusteDirecto);
    EXPECT_EQ (elegirModoAjuste (m.usuario.archivo ("falta.wav"), "estudio"), ajusteDirecto);

    // The variables stay set from here on, so each step builds on the one before. With asking off
    // and neutral values there is nothing to apply.
    m.usuario.variables.poner ("VELORA_ESTUDIO_AJUSTAR", "0");
    EXPECT_EQ (elegirModoAjuste (corto, "estudio"), ajusteDirecto);
    m.usuario.variables.poner ("VELORA_ESTUDIO_INTENSIDAD", "70");
    EXPECT_EQ (elegirModoAjuste (corto, "estudio"), ajusteAutomatico);
    // Intensity 70 is still set but has no effect in "natural" mode; only the background added
    // below turns that mode automatic.
    EXPECT_EQ (elegirModoAjuste (corto, "natural"), ajusteDirecto);
    m.usuario.variables.poner ("VELORA_ESTUDIO_FONDO", "25");
    EXPECT_EQ (elegirModoAjuste (corto, "natural"), ajusteAutomatico);
}

TEST (ModoAjuste, SinPistasOSinCarpetaVaDirecto)
{
    ConMotor m;
    const auto corto = m.clip ("corto.wav", 2.0);

    // The cache folder is a plain file: the work folder cannot be made inside it.
    const auto bloqueo = m.usuario.crear ("cache-es-archivo", "x");
    // The engine and the clip are both fine here, so the missing work folder alone must cause the
    // direct mode.
    m.usuario.variables.poner ("XDG_CACHE_HOME", bloqueo.getFullPathName().toStdString());
    EXPECT_EQ (elegirModoAjuste (corto, "estudio"), ajusteDirecto);

    // Points the cache at a path where a folder can be made, which leaves the script as the only
    // obstacle for the next check.
    m.usuario.variables.poner ("XDG_CACHE_HOME", m.usuario.archivo ("cache").getFullPathName().toStdString());
    // Rewrites the script at the same path without "--pistas", so the engine no longer counts as
    // able to produce stems.
    m.usuario.crear ("motor/velora_estudio.py", "# sin pistas\n");
    EXPECT_EQ (elegirModoAjuste (corto, "estudio"), ajusteDirecto);
    EXPECT_FALSE (carpetaTrabajo().exists());   // no work folder for an engine that cannot use it
}
