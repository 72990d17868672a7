// GoogleTest goes first: the X headers define macros (None, Bool, KeyPress…) that clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ajustes/Idioma.h"
#include "ajustes/Preferencias.h"
#include "app/ConfirmarCierre.h"
#include "app/EstudioApp.h"
#include "app/VentanaFlotante.h"
#include "tests/CopiaDelMotor.h"
#include "aspecto/Aspecto.h"
#include "panel_principal/PanelPrincipal.h"
#include "panel_resolve/PanelResolve.h"
#include "panel_resolve/ModoAjuste.h"
#include "tests/MotorPrueba.h"
#include "tests/ProgramasDeEscritorio.h"
#include "tests/Pintura.h"

#include <sys/stat.h>

#include "tests/ServidorX.h"   // last: the X headers define macros
#include <X11/extensions/shape.h>

// The main window on a desktop with a window manager (openbox on a private X server), driven through X
// events as a keyboard and a window manager would: the file chooser from the keyboard, the question before
// closing while clips are enhanced, and the adjusting clip's panel placed beside the window. Each scenario
// leaves a picture of the screen in capturas/ to look at.
namespace
{
    // Fixed at the first call: the desktop's file dialog moves the process's working folder.
    juce::File carpetaCapturas()
    {
        static const auto carpeta = juce::File::getCurrentWorkingDirectory().getChildFile ("capturas");
        return carpeta;
    }

    template <typename T>
    T* enEscritorio()
    {
        auto& escritorio = juce::Desktop::getInstance();
        for (int i = 0; i < escritorio.getNumComponents(); ++i)
            if (auto* c = dynamic_cast<T*> (escritorio.getComponent (i)))
                return c;
        return nullptr;
    }

    ::Window ventanaX (juce::Component* c)
    {
        auto* par = c != nullptr ? c->getPeer() : nullptr;
        return par != nullptr ? static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (par->getNativeHandle())) : None;
    }

    // A desktop of its own, an isolated user whose engine is the scripted stand-in, and the application
    // object showing its main window there.
    struct Escritorio
    {
        Escritorio()
        {
            XSetErrorHandler (ignorarErrorX);
            carpetaCapturas();
            listo = libre && x.pantalla != nullptr && x.arrancarGestor();
            guardarPreferencia ("ajustar", false);
        }

        ~Escritorio()
        {
            app.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            juce::XWindowSystem::deleteInstance();
        }

        // Shows the main window and waits until the window manager has mapped and focused it.
        PanelPrincipal* mostrar()
        {
            app = std::make_unique<EstudioApp>();
            app->mostrarPrincipal (std::make_unique<PanelPrincipal>());
            ventana = enEscritorio<juce::DocumentWindow>();
            auto* panel = ventana != nullptr ? dynamic_cast<PanelPrincipal*> (ventana->getContentComponent()) : nullptr;
            if (panel == nullptr)
                return nullptr;
            panel->revelar = [] (const juce::File&) {};
            esperarHasta ([&] { return ventana->isShowing() && panel->botonAnadir.hasKeyboardFocus (false); }, 5000);
            return panel;
        }

        juce::File clip (const juce::String& nombre) const    { return m.usuario.crearWav ("Mis clips/" + nombre); }

        void enPath (const juce::File& carpeta)
        {
            const char* camino = std::getenv ("PATH");
            m.usuario.variables.poner ("PATH", carpeta.getFullPathName().toStdString() + ":" + (camino != nullptr ? camino : "/usr/bin:/bin"));
        }

        // JUCE must not have opened a display yet in this process: it keeps the first one it opens.
        const bool libre = juce::XWindowSystem::getInstanceWithoutCreating() == nullptr;
        ServidorX x;
        Variables variables;
        // Before anything below can make JUCE open a display.
        const bool enLaPantalla = [this] { variables.poner ("DISPLAY", x.nombre.toStdString()); return true; }();
        MotorPrueba m;
        bool listo = false;
        Aspecto aspecto;
        AspectoPorDefecto porDefecto { aspecto };
        std::unique_ptr<EstudioApp> app;
        juce::DocumentWindow* ventana = nullptr;
    };
}

TEST (VentanaCola, ElTecladoLlegaAlBotonYCtrlOAbreElSelector)
{
    Escritorio e;
    ASSERT_TRUE (e.listo) << "no private X server with a window manager";

    // The desktop's dialog is a stand-in that notes each call and answers with one clip.
    const auto llamadas = e.m.usuario.archivo ("selector.txt");
    const auto elegido = e.clip ("voz elegida.wav");
    const auto dialogo = e.m.usuario.crear ("bin/zenity", "#!/bin/sh\necho llamada >> \"" + llamadas.getFullPathName()
                                                             + "\"\nprintf '%s' \"" + elegido.getFullPathName() + "\"\n");
    ::chmod (dialogo.getFullPathName().toRawUTF8(), 0755);
    e.enPath (dialogo.getParentDirectory());
    e.m.guion ("di PROGRESO 0.3\ncuelga");

    auto* panel = e.mostrar();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->botonAnadir.hasKeyboardFocus (false)) << "the window opens with the focus on Add files";
    const auto v = ventanaX (e.ventana);
    ASSERT_NE (v, static_cast<::Window> (None));

    const auto veces = [&] { return juce::StringArray::fromLines (llamadas.loadFileAsString().trim()).size() * (llamadas.existsAsFile() ? 1 : 0); };

    // Ctrl+O from the keyboard.
    e.x.pulsar (v, XK_o, ControlMask);
    ASSERT_TRUE (esperarHasta ([&] { return panel->trabajo != nullptr; }, 10000)) << "the chosen clip starts";
    EXPECT_TRUE (esCopiaDelClip (panel->trabajo->entrada, elegido)) << panel->trabajo->entrada.getFullPathName();
    EXPECT_EQ (veces(), 1);

    // Return on the focused button opens it again; the clip queues behind the first.
    ASSERT_TRUE (esperarHasta ([&] { return panel->selector == nullptr; }, 5000));
    e.x.pulsar (v, XK_Return);
    ASSERT_TRUE (esperarHasta ([&] { return panel->pendientes.size() == 1; }, 10000));
    EXPECT_EQ (veces(), 2);

    // Tab moves the focus on through the window's controls and back round to the button.
    int pasos = 0;
    do
    {
        e.x.pulsar (v, XK_Tab);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        ++pasos;
    } while (! panel->botonAnadir.hasKeyboardFocus (false) && pasos < 30);
    EXPECT_TRUE (panel->botonAnadir.hasKeyboardFocus (false)) << "Tab reaches the button";
    EXPECT_GT (pasos, 3);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (e.x.fotografiar (carpetaCapturas().getChildFile ("ventana-teclado.png")));
}

TEST (VentanaCola, CerrarConClipsEnCursoPreguntaConCancelarPorDefecto)
{
    Escritorio e;
    ASSERT_TRUE (e.listo) << "no private X server with a window manager";
    e.m.guion ("di PROGRESO 0.4\ncuelga");

    auto* panel = e.mostrar();
    ASSERT_NE (panel, nullptr);
    const auto v = ventanaX (e.ventana);
    panel->anadirArchivos ({ e.clip ("uno.wav").getFullPathName(), e.clip ("dos.wav").getFullPathName() });
    ASSERT_NE (panel->trabajo, nullptr);
    ASSERT_TRUE (esperarHasta ([&] { return e.m.registro().existsAsFile(); }, 10000));
    const int pid = static_cast<int> (e.m.leerRegistro()["pid"]);
    ASSERT_EQ (panel->clipsEnCurso(), 2);

    const auto pregunta = [] { return enEscritorio<PreguntaCierre>(); };
    struct Respuesta { const char* nombre; KeySym tecla; };
    for (const auto& r : { Respuesta { "Return", XK_Return }, Respuesta { "Escape", XK_Escape } })
    {
        SCOPED_TRACE (r.nombre);
        e.x.pedirCierre (v);   // the window manager's close button
        ASSERT_TRUE (esperarHasta ([&] { return pregunta() != nullptr && pregunta()->isShowing(); }, 5000));
        EXPECT_EQ (pregunta()->getName(), texto ("¿Cerrar Velora Voice Studio?", "Close Velora Voice Studio?"));
        EXPECT_EQ (e.x.tituloNet (ventanaX (pregunta())), pregunta()->getName());
        EXPECT_EQ (pregunta()->getNumButtons(), 2);
        EXPECT_TRUE (textoConfirmarCierre (2).contains (texto ("Se cancelará la mejora de 2 clips", "2 clips are still being enhanced")));
        if (r.tecla == XK_Return)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            EXPECT_TRUE (e.x.fotografiar (carpetaCapturas().getChildFile ("ventana-pregunta.png")));
            // In the theme: the card's surface with rounded corners, no warning sign bleeding in red from the
            // corner, the default answer unmistakable.
            const auto foto = pregunta()->createComponentSnapshot (pregunta()->getLocalBounds(), true, 1.0f);
            EXPECT_EQ (foto.getPixelAt (foto.getWidth() / 2, 4), tema::grisSuperficie);
            EXPECT_EQ (foto.getPixelAt (1, 1).getAlpha(), 0) << "rounded corners";
            EXPECT_EQ (rojos (foto, foto.getBounds()), 0);
            EXPECT_TRUE (pregunta()->triggerButtonClick ("no such button") == false);
            // Wide enough that the progress bar behind it does not stick out, the window behind dimmed.
            EXPECT_GT (pregunta()->getWidth(), panel->barra.getWidth());
            const auto pantalla = juce::ImageFileFormat::loadFrom (carpetaCapturas().getChildFile ("ventana-pregunta.png"));
            const auto principal = e.x.enPantalla (v);
            const auto fuera = pantalla.getPixelAt (principal.getX() + 10, principal.getY() + 10);
            EXPECT_LT (fuera.getPerceivedBrightness(), tema::grisFondo.getPerceivedBrightness() * 0.7f) << "dimmed";
        }

        e.x.pulsar (ventanaX (pregunta()), r.tecla);
        ASSERT_TRUE (esperarHasta ([&] { return pregunta() == nullptr; }, 5000)) << "the key answers Keep enhancing";
        EXPECT_EQ (enEscritorio<juce::DocumentWindow>(), e.ventana) << "the window stays";
        EXPECT_NE (panel->trabajo, nullptr) << "and the clip goes on";
        EXPECT_FALSE (procesoTerminado (pid));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (e.ventana->getNumChildComponents(), 1) << "the veil has gone with the question";
    }

    // Confirming closes the window and stops the engine.
    e.x.pedirCierre (v);
    ASSERT_TRUE (esperarHasta ([&] { return pregunta() != nullptr; }, 5000));
    pregunta()->triggerButtonClick (texto ("Cerrar y cancelar", "Close and cancel"));
    esperarHasta ([&] { return enEscritorio<juce::DocumentWindow>() == nullptr; }, 5000);
    EXPECT_EQ (enEscritorio<juce::DocumentWindow>(), nullptr);
    EXPECT_TRUE (esperarHasta ([&] { return procesoTerminado (pid); }, 5000));
}

// The clips under way change while the question is up: its text follows their count, and with none left it
// answers itself as "Keep enhancing" (the window never closes without an answer).
TEST (VentanaCola, LaPreguntaSigueALosClipsEnCurso)
{
    std::vector<bool> respuestas;
    PreguntaCierre p ("t", textoConfirmarCierre (3), [&] (bool cierra) { respuestas.push_back (cierra); });
    const auto alto = p.getHeight();
    p.clipsEnCurso (3);
    EXPECT_EQ (p.textoMostrado(), textoConfirmarCierre (3));
    p.clipsEnCurso (1);
    EXPECT_EQ (p.textoMostrado(), textoConfirmarCierre (1));
    EXPECT_EQ (p.getHeight(), alto);
    EXPECT_TRUE (respuestas.empty());
    p.clipsEnCurso (0);
    ASSERT_EQ (respuestas.size(), 1u);
    EXPECT_FALSE (respuestas[0]) << "withdrawn, never a close";
    p.clipsEnCurso (0);
    EXPECT_EQ (respuestas.size(), 1u) << "answered once";
}

// The clip under way finishes while the question is up: the question goes by itself and the window stays,
// instead of warning about a clip that is done.
TEST (VentanaCola, LaPreguntaSeVaCuandoTerminanLosClips)
{
    Escritorio e;
    ASSERT_TRUE (e.listo) << "no private X server with a window manager";
    const auto seguir = e.m.usuario.archivo ("seguir");
    e.m.guion ("di PROGRESO 0.4\nespera " + seguir.getFullPathName() + "\nresultado\ndi LISTO");

    auto* panel = e.mostrar();
    ASSERT_NE (panel, nullptr);
    panel->anadirArchivos ({ e.clip ("uno.wav").getFullPathName() });
    ASSERT_EQ (panel->clipsEnCurso(), 1);

    const auto pregunta = [] { return enEscritorio<PreguntaCierre>(); };
    e.x.pedirCierre (ventanaX (e.ventana));
    ASSERT_TRUE (esperarHasta ([&] { return pregunta() != nullptr && pregunta()->isShowing(); }, 5000));

    ASSERT_TRUE (seguir.create());
    ASSERT_TRUE (esperarHasta ([&] { return panel->clipsEnCurso() == 0; }, 10000));
    ASSERT_TRUE (esperarHasta ([&] { return pregunta() == nullptr; }, 5000)) << "no question about a finished clip";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (enEscritorio<juce::DocumentWindow>(), e.ventana) << "the window stays";
    EXPECT_EQ (e.ventana->getNumChildComponents(), 1) << "the veil has gone with the question";
}

TEST (VentanaCola, SinClipsEnCursoCerrarNoPregunta)
{
    Escritorio e;
    ASSERT_TRUE (e.listo) << "no private X server with a window manager";
    auto* panel = e.mostrar();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->clipsEnCurso(), 0);
    e.x.pedirCierre (ventanaX (e.ventana));
    esperarHasta ([&] { return enEscritorio<juce::DocumentWindow>() == nullptr; }, 5000);
    EXPECT_EQ (enEscritorio<PreguntaCierre>(), nullptr);
    EXPECT_EQ (enEscritorio<juce::DocumentWindow>(), nullptr);
}

TEST (VentanaCola, ElPanelDeAjusteVaAlLadoDeLaVentanaConSuTitulo)
{
    Escritorio e;
    ASSERT_TRUE (e.listo) << "no private X server with a window manager";
    // An engine that delivers stems, so that with "adjust when done" each clip goes to its own panel.
    const auto script = e.m.usuario.crear ("paquete/velora_estudio.py", "# --pistas\nimport time\ntime.sleep(30)\n");
    e.m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
    guardarPreferencia ("ajustar", true);

    auto* panel = e.mostrar();
    ASSERT_NE (panel, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);   // the window manager has placed it
    panel->anadirArchivos ({ e.clip ("toma.wav").getFullPathName() });

    auto* flotante = enEscritorio<VentanaFlotante>();
    ASSERT_NE (flotante, nullptr);
    ASSERT_TRUE (esperarHasta ([&] { return flotante->isShowing(); }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    const auto vf = ventanaX (flotante);
    EXPECT_EQ (e.x.tituloNet (vf), juce::String::fromUTF8 ("Velora Voice Studio — toma.wav"));

    // Where the screen shows them: the card (the panel less its 44 px transparent margin) clear of the whole
    // main window, drop zone included, and both on the 1600 x 1000 screen.
    const auto tarjeta = e.x.enPantalla (vf).reduced (44);
    const auto principal = e.x.enPantalla (ventanaX (e.ventana));
    const auto zona = panel->zonaSoltar + principal.getPosition();
    const juce::Rectangle<int> pantalla (0, 0, 1600, 1000);
    EXPECT_FALSE (tarjeta.intersects (principal)) << tarjeta.toString() << " / " << principal.toString();
    EXPECT_FALSE (tarjeta.intersects (zona));
    EXPECT_FALSE (e.x.enPantalla (vf).intersects (principal)) << "not even its transparent margin";
    EXPECT_TRUE (pantalla.contains (tarjeta)) << tarjeta.toString();
    EXPECT_TRUE (pantalla.contains (principal)) << principal.toString();
    EXPECT_EQ (tarjeta.getY(), principal.getY()) << "level with the window's top";

    // The taskbar lists it: the window does not ask to be left out.
    ::Atom tipo = None;
    int formato = 0;
    unsigned long cuantos = 0, quedan = 0;
    unsigned char* datos = nullptr;
    bool saltar = false;
    const auto saltarAtomo = XInternAtom (e.x.pantalla, "_NET_WM_STATE_SKIP_TASKBAR", False);
    if (XGetWindowProperty (e.x.pantalla, vf, XInternAtom (e.x.pantalla, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM,
                            &tipo, &formato, &cuantos, &quedan, &datos) == Success && datos != nullptr)
    {
        const auto* estados = reinterpret_cast<const ::Atom*> (datos);
        for (unsigned long i = 0; i < cuantos; ++i)
            saltar = saltar || estados[i] == saltarAtomo;
    }
    if (datos != nullptr)
        XFree (datos);
    EXPECT_FALSE (saltar);

    EXPECT_TRUE (e.x.fotografiar (carpetaCapturas().getChildFile ("ventana-ajuste-al-lado.png")));
}

// The built application as a user meets it on a desktop: Ctrl+O in its window opens the desktop's dialog
// (a stand-in that answers with three clips), the three are enhanced one after another, and the file
// manager (a stand-in opener on PATH) is asked to show the folder once, after the last.
TEST (VentanaCola, LaAplicacionAnadeConCtrlOYRevelaUnaVez)
{
    XSetErrorHandler (ignorarErrorX);
    ServidorX x;
    ASSERT_TRUE (x.pantalla != nullptr && x.arrancarGestor()) << "no private X server with a window manager";

    Entorno e;
    const auto bin = e.carpeta ("bin");
    const auto clips = e.carpeta ("Mis clips");
    juce::StringArray rutas;
    for (auto* n : { "uno.wav", "dos.wav", "tres.wav" })
    {
        escribirWav (clips.getChildFile (n));
        rutas.add (clips.getChildFile (n).getFullPathName());
    }
    const auto revelados = e.carpeta ("anotado").getChildFile ("revelados.txt");
    const auto llamadas = e.carpeta ("anotado").getChildFile ("selector.txt");
    ponerProgramasDeEscritorio (e, bin, rutas, llamadas, revelados);

    e.variables["DISPLAY"] = x.nombre.toStdString();
    e.variables["VELORA_ESTUDIO_PYTHON"] = "/usr/bin/python3";
    e.variables["VELORA_ESTUDIO_SCRIPT"] = MotorPrueba::script().getFullPathName().toStdString();
    e.variables["VELORA_PRUEBA_GUION"] = "di PROGRESO 0.5\nduerme 0.2\naudio\ndi LISTO";
    e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
    e.variables["XDG_RUNTIME_DIR"] = e.carpeta ("run").getFullPathName().toStdString();
    ::chmod (e.carpeta ("run").getFullPathName().toRawUTF8(), 0700);

    CtrlOHastaElSelector abrir (x);
    bool cerrado = false;
    const auto resultados = [&]
    {
        int n = 0;
        for (auto* r : { "uno (Velora Voice).wav", "dos (Velora Voice).wav", "tres (Velora Voice).wav" })
            n += clips.getChildFile (r).existsAsFile() ? 1 : 0;
        return n;
    };
    // The limit only bounds a hung run (the checking build on a busy machine takes a good part of it).
    const auto r = e.ejecutarApp ({}, 100000, [&]
    {
        const auto ahora = juce::Time::getMillisecondCounter();
        if (! llamadas.existsAsFile())
        {
            abrir.intentar (ahora);
            return false;
        }
        // The queue is through once the folder has been shown: a result file appears a moment before the
        // window is done with its clip, and a close asked in between would rightly ask first.
        if (! cerrado && resultados() == 3 && revelados.existsAsFile())
        {
            juce::Thread::sleep (800);   // time for any further reveal to show up
            x.pedirCierre (abrir.ventana);   // nothing left in progress: it closes without asking
            cerrado = true;
        }
        return false;   // the process ends by itself once closed
    });

    EXPECT_TRUE (cerrado) << r.salida << e.textoRegistro();
    EXPECT_EQ (juce::StringArray::fromLines (llamadas.loadFileAsString().trim()).size(), 1) << "one dialog";
    EXPECT_FALSE (r.agotado) << "closing the idle window ends the process" << r.salida << e.textoRegistro();
    EXPECT_EQ (resultados(), 3);
    juce::StringArray lineas;
    lineas.addLines (revelados.loadFileAsString());
    lineas.removeEmptyStrings();
    EXPECT_EQ (lineas, juce::StringArray ({ clips.getFullPathName() })) << "one file-manager window for the queue";
}

namespace
{
    int flotantesAbiertas()
    {
        int n = 0;
        auto& escritorio = juce::Desktop::getInstance();
        for (int i = 0; i < escritorio.getNumComponents(); ++i)
            n += dynamic_cast<VentanaFlotante*> (escritorio.getComponent (i)) != nullptr ? 1 : 0;
        return n;
    }

    // The desktop's dialog as a stand-in: it answers with `rutas`, joined by the separator it is asked for.
    juce::File selectorQueElige (const MotorPrueba& m, const juce::StringArray& rutas)
    {
        juce::String guion ("#!/bin/sh\nsep=:\nfor a in \"$@\"; do case \"$a\" in --separator=*) sep=\"${a#--separator=}\";; esac; done\n");
        for (int i = 0; i < rutas.size(); ++i)
            guion << (i == 0 ? "printf '%s' '" : "printf '%s%s' \"$sep\" '") << rutas[i] << "'\n";
        const auto dialogo = m.usuario.crear ("bin/zenity", guion);
        ::chmod (dialogo.getFullPathName().toRawUTF8(), 0755);
        return dialogo;
    }

    // The adjusting engine (stems, remixes) as the user's engine.
    void motorQueAjusta (MotorPrueba& m)
    {
        const auto script = m.usuario.crear ("paquete/velora_estudio.py",
                                             carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").loadFileAsString());
        m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
        m.usuario.variables.quitar ("VELORA_PRUEBA_AJUSTE");
    }
}

// Seven clips chosen with Ctrl+O while "adjust when done" is on: one adjust panel at a time, beside the main
// window; the next clip waits ("ready to adjust") until the panel in front is applied or cancelled and has
// gone; each row ends in its outcome: done with its result, cancelled, failed with its message, and the clip
// too long to adjust says why it was enhanced without it. The keys are typed into the panels through XTest.
TEST (VentanaCola, SieteClipsConAjusteUnPanelALaVez)
{
    Escritorio e;
    ASSERT_TRUE (e.listo) << "no private X server with a window manager";
    motorQueAjusta (e.m);
    e.m.usuario.variables.poner ("VELORA_PRUEBA_FALLA_CLIP", "tres");
    guardarPreferencia ("ajustar", true);

    juce::StringArray rutas;
    juce::Array<juce::File> clips;
    for (auto* n : { "uno.wav", "dos.wav", "tres.wav", "cuatro.wav", "cinco largo.wav", "seis.wav", "siete.wav" })
    {
        clips.add (e.clip (n));
        rutas.add (clips.getLast().getFullPathName());
    }
    escribirWav (clips[4], static_cast<int> (duracionMaximaAjuste + 2.0) * 1000, 1000.0);
    e.enPath (selectorQueElige (e.m, rutas).getParentDirectory());

    auto* panel = e.mostrar();
    ASSERT_NE (panel, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    e.x.pulsar (ventanaX (e.ventana), XK_o, ControlMask);

    // Every wait below also watches that no second panel ever shows.
    int masAbiertas = 0;
    const auto esperar = [&] (std::function<bool()> condicion, int limiteMs)
    {
        return esperarHasta ([&] { masAbiertas = juce::jmax (masAbiertas, flotantesAbiertas()); return condicion(); }, limiteMs);
    };
    const auto panelDe = [] (const juce::File& clip) -> VentanaFlotante*
    {
        auto* f = enEscritorio<VentanaFlotante>();
        return f != nullptr && f->panel != nullptr && f->panel->archivoEntrada() == clip ? f : nullptr;
    };
    const auto enAjuste = [&] (const juce::File& clip)
    {
        return esperar ([&] { auto* f = panelDe (clip); return f != nullptr && f->isShowing() && f->panel->estado().ajustando; }, 20000);
    };
    using E = ClipEnCola::Estado;
    const auto estado = [&] (int i) { return panel->cola[static_cast<size_t> (i)].estado; };

    ASSERT_TRUE (esperar ([&] { return panel->cola.size() == 7; }, 10000)) << "the chooser's seven clips are queued";
    ASSERT_TRUE (enAjuste (clips[0]));
    EXPECT_EQ (estado (0), E::entregado);
    EXPECT_EQ (textoEstado (panel->cola[1]), texto ("Listo para ajustar", "Ready to adjust"));
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ (estado (i), E::esperando) << i;
    EXPECT_EQ (panel->lista.botonVaciar.isEnabled(), false);
    EXPECT_EQ (textoCabecera (panel->cola, panel->tanda, true), texto ("1 de 7", "1 of 7"));

    // Beside the main window, never over it.
    auto* primero = panelDe (clips[0]);
    const auto tarjeta = e.x.enPantalla (ventanaX (primero)).reduced (44);
    const auto principal = e.x.enPantalla (ventanaX (e.ventana));
    EXPECT_FALSE (tarjeta.intersects (principal)) << tarjeta.toString() << " / " << principal.toString();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_TRUE (e.x.fotografiar (carpetaCapturas().getChildFile ("siete-clips-primer-ajuste.png")));

    // uno: Return applies it.
    e.x.pulsar (ventanaX (primero), XK_Return);
    ASSERT_TRUE (esperar ([&] { return estado (0) == E::listo; }, 20000));
    EXPECT_TRUE (clips[0].getSiblingFile ("uno (Velora Voice).wav").existsAsFile());
    EXPECT_EQ (textoEstado (panel->cola[0]), texto ("Listo: ", "Done: ") + "uno (Velora Voice).wav");

    // dos: its panel comes once the first has gone; Escape cancels it.
    ASSERT_TRUE (enAjuste (clips[1]));
    EXPECT_EQ (estado (1), E::entregado);
    EXPECT_EQ (textoEstado (panel->cola[2]), texto ("Listo para ajustar", "Ready to adjust"));
    e.x.pulsar (ventanaX (panelDe (clips[1])), XK_Escape);
    ASSERT_TRUE (esperar ([&] { return estado (1) == E::cancelado; }, 20000));

    // tres: its engine fails; the row keeps the message and the panel gives way to the next.
    ASSERT_TRUE (esperar ([&] { return estado (2) == E::fallo; }, 20000));
    EXPECT_TRUE (panel->cola[2].mensaje.isNotEmpty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (e.x.fotografiar (carpetaCapturas().getChildFile ("siete-clips-tras-un-fallo.png")));

    // cuatro: applied.
    ASSERT_TRUE (enAjuste (clips[3]));
    e.x.pulsar (ventanaX (panelDe (clips[3])), XK_Return);

    // cinco is too long for the adjust screen: enhanced in the main window, and its row says why.
    ASSERT_TRUE (esperar ([&] { return estado (4) == E::listo; }, 30000));
    EXPECT_EQ (panel->cola[4].nota, razonSinAjuste (clips[4]));
    EXPECT_TRUE (textoEstado (panel->cola[4]).contains (razonSinAjuste (clips[4])));

    // seis and siete: applied.
    for (int i : { 5, 6 })
    {
        ASSERT_TRUE (enAjuste (clips[i])) << i;
        e.x.pulsar (ventanaX (panelDe (clips[i])), XK_Return);
        ASSERT_TRUE (esperar ([&] { return estado (i) == E::listo; }, 20000)) << i;
    }
    ASSERT_TRUE (esperar ([&] { return flotantesAbiertas() == 0; }, 10000));

    EXPECT_EQ (masAbiertas, 1) << "never two adjust panels at once";
    EXPECT_EQ (panel->clipsEnCurso(), 0);
    const E finales[] = { E::listo, E::cancelado, E::fallo, E::listo, E::listo, E::listo, E::listo };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (estado (i), finales[i]) << i;
    for (int i : { 0, 3, 4, 5, 6 })
        EXPECT_TRUE (clips[i].getSiblingFile (clips[i].getFileNameWithoutExtension() + " (Velora Voice).wav").existsAsFile()) << i;
    for (int i : { 1, 2 })
        EXPECT_FALSE (clips[i].getSiblingFile (clips[i].getFileNameWithoutExtension() + " (Velora Voice).wav").exists()) << i;
    EXPECT_EQ (textoCabecera (panel->cola, panel->tanda, false),
               velora::enEspanol() ? juce::String::fromUTF8 ("5 listos · 1 con error · 1 cancelado")
                                   : juce::String::fromUTF8 ("5 done · 1 failed · 1 canceled"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (e.x.fotografiar (carpetaCapturas().getChildFile ("siete-clips-al-final.png")));
}

// Closing the main window while a clip waits in its adjust panel asks first, as it does while clips are
// enhanced; confirming closes the panel too (its engine stopped, its work folder gone).
TEST (VentanaCola, CerrarConUnPanelDeAjusteAbiertoPregunta)
{
    Escritorio e;
    ASSERT_TRUE (e.listo) << "no private X server with a window manager";
    motorQueAjusta (e.m);
    e.m.usuario.variables.poner ("VELORA_PRUEBA_AJUSTE", "cuelga");
    guardarPreferencia ("ajustar", true);

    auto* panel = e.mostrar();
    ASSERT_NE (panel, nullptr);
    panel->anadirArchivos ({ e.clip ("uno.wav").getFullPathName(), e.clip ("dos.wav").getFullPathName() });
    ASSERT_TRUE (esperarHasta ([&] { auto* f = enEscritorio<VentanaFlotante>(); return f != nullptr && f->isShowing(); }, 10000));
    EXPECT_EQ (panel->clipsEnCurso(), 2);

    const auto pregunta = [] { return enEscritorio<PreguntaCierre>(); };
    e.x.pedirCierre (ventanaX (e.ventana));
    ASSERT_TRUE (esperarHasta ([&] { return pregunta() != nullptr && pregunta()->isShowing(); }, 5000)) << "it asks";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (e.x.fotografiar (carpetaCapturas().getChildFile ("cerrar-con-panel-de-ajuste.png")));
    pregunta()->triggerButtonClick (texto ("Cerrar y cancelar", "Close and cancel"));

    ASSERT_TRUE (esperarHasta ([&] { return enEscritorio<juce::DocumentWindow>() == nullptr && flotantesAbiertas() == 0; }, 10000))
        << "no panel is left behind";
    EXPECT_TRUE (esperarHasta ([&] { return e.m.usuario.archivo (".cache/VeloraVozEstudio")
                                                .getNumberOfChildFiles (juce::File::findDirectories, "ajuste-*") == 0; }, 5000));
}

// Without a compositor (a plain X server with a window manager, as here) a floating panel is shaped to its
// rounded card: where its transparent margin would be drawn black, the desktop shows, and the margin takes
// no clicks either.
TEST (VentanaCola, SinCompositorElPanelTieneLaFormaDeSuTarjeta)
{
    Escritorio e;
    ASSERT_TRUE (e.listo) << "no private X server with a window manager";
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows()) << "this desktop has no compositor";

    // A desktop that is not black.
    const auto raiz = DefaultRootWindow (e.x.pantalla);
    XSetWindowBackground (e.x.pantalla, raiz, 0x3a7d44);
    XClearWindow (e.x.pantalla, raiz);
    XSync (e.x.pantalla, False);

    motorQueAjusta (e.m);
    e.m.usuario.variables.poner ("VELORA_PRUEBA_AJUSTE", "cuelga");
    guardarPreferencia ("ajustar", true);
    auto* panel = e.mostrar();
    ASSERT_NE (panel, nullptr);
    panel->anadirArchivos ({ e.clip ("uno.wav").getFullPathName() });
    ASSERT_TRUE (esperarHasta ([&] { auto* f = enEscritorio<VentanaFlotante>(); return f != nullptr && f->isShowing(); }, 10000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);   // faded in
    auto* flotante = enEscritorio<VentanaFlotante>();
    const auto vf = ventanaX (flotante);

    // The window's shape: the card, corners rounded.
    int n = 0, orden = 0;
    auto* rectangulos = XShapeGetRectangles (e.x.pantalla, vf, ShapeBounding, &n, &orden);
    juce::Rectangle<int> forma;
    for (int i = 0; i < n; ++i)
        forma = forma.getUnion ({ rectangulos[i].x, rectangulos[i].y, rectangulos[i].width, rectangulos[i].height });
    if (rectangulos != nullptr)
        XFree (rectangulos);
    EXPECT_GT (n, 2);
    EXPECT_EQ (forma, juce::Rectangle<int> (44, 44, 640, 364));

    const auto png = carpetaCapturas().getChildFile ("panel-sin-compositor.png");
    ASSERT_TRUE (e.x.fotografiar (png));
    const auto foto = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (foto.isValid());
    const auto caja = e.x.enPantalla (vf);
    const auto en = [&] (int x, int y) { return foto.getPixelAt (caja.getX() + x, caja.getY() + y); };
    const juce::Colour verde (0xff3a7d44);
    struct Punto { const char* donde; int x, y; bool escritorio; };
    const Punto puntos[] = {
        { "the margin's corner", 10, 10, true },
        { "the margin above the card", 364, 30, true },
        { "the margin left of the card", 30, 226, true },
        { "the margin below the card", 364, 430, true },
        { "outside the card's rounded corner", 46, 46, true },
        { "inside the card", 364, 300, false },
        { "inside the card, by its edge", 50, 226, false },
    };
    for (const auto& p : puntos)
    {
        SCOPED_TRACE (p.donde);
        const auto c = en (p.x, p.y);
        if (p.escritorio)
        {
            EXPECT_EQ (c, verde) << c.toDisplayString (false);
        }
        else
        {
            EXPECT_NE (c, verde);
            EXPECT_GT (c.getPerceivedBrightness(), 0.05f) << "the card, not black: " << c.toDisplayString (false);
        }
    }
}
