// GoogleTest goes first: the X headers define macros (None, Bool…) that clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "estudio_mac/Ventanas.h"
#include "tests/Usuario.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // As in the application, where JUCE installs such a handler: X errors are not fatal.
    int ignorarErrorX (::Display*, XErrorEvent*) { return 0; }

    // A private X server for this test, so that windows other tests open on the shared display cannot
    // disturb the search, and ours cannot disturb them.
    struct ServidorX
    {
        ServidorX()
        {
            auto& azar = juce::Random::getSystemRandom();
            for (int intento = 0; intento < 5 && pantalla == nullptr; ++intento)
            {
                nombre = ":" + juce::String (400 + azar.nextInt (500));
                servidor = std::make_unique<juce::ChildProcess>();
                if (! servidor->start (juce::StringArray { "Xvfb", nombre, "-screen", "0", "1600x1000x24", "-nolisten", "tcp" },
                                       juce::ChildProcess::wantStdErr))
                    continue;
                for (int i = 0; i < 100 && pantalla == nullptr && servidor->isRunning(); ++i)
                {
                    juce::Thread::sleep (30);
                    pantalla = XOpenDisplay (nombre.toRawUTF8());
                }
                if (pantalla == nullptr)
                    servidor->kill();
            }
        }

        ~ServidorX()
        {
            if (pantalla != nullptr)
                XCloseDisplay (pantalla);
            if (servidor != nullptr)
                servidor->kill();
        }

        ::Window ventana (const char* titulo, int x, int y, int w, int h, bool mapear = true, const char* clase = "Prueba",
                          bool sobrepuesta = false, const char* tipo = nullptr)
        {
            XSetWindowAttributes atributos {};
            atributos.override_redirect = sobrepuesta ? True : False;
            const auto v = XCreateWindow (pantalla, DefaultRootWindow (pantalla), x, y, static_cast<unsigned> (w),
                                          static_cast<unsigned> (h), 0, CopyFromParent, InputOutput, nullptr,
                                          CWOverrideRedirect, &atributos);
            XStoreName (pantalla, v, titulo);
            XClassHint pista { const_cast<char*> ("prueba"), const_cast<char*> (clase) };
            XSetClassHint (pantalla, v, &pista);
            if (tipo != nullptr)
            {
                const auto valor = XInternAtom (pantalla, tipo, False);
                XChangeProperty (pantalla, v, XInternAtom (pantalla, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                                 PropModeReplace, reinterpret_cast<const unsigned char*> (&valor), 1);
            }
            if (mapear)
                XMapWindow (pantalla, v);
            XSync (pantalla, False);
            return v;
        }

        juce::String nombre;
        std::unique_ptr<juce::ChildProcess> servidor;
        ::Display* pantalla = nullptr;
    };
}

TEST (VentanasX11, BuscaLaMayorVentanaNormalDeResolve)
{
    if (juce::XWindowSystem::getInstanceWithoutCreating() != nullptr)
        GTEST_SKIP() << "JUCE already talks to another display in this process";

    const auto anterior = XSetErrorHandler (ignorarErrorX);
    ServidorX x;
    ASSERT_NE (x.pantalla, nullptr) << "could not start Xvfb";
    Variables variables;
    variables.poner ("DISPLAY", x.nombre.toStdString());

    using R = juce::Rectangle<int>;
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R()) << "nothing open";

    x.ventana ("Editor de texto", 0, 0, 1590, 990);
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R()) << "no Resolve window";

    x.ventana ("DaVinci Resolve", 100, 50, 1200, 800);
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R (100, 50, 1200, 800));

    const auto porClase = x.ventana ("Fairlight", 20, 30, 1300, 850, true, "Resolve");
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R (20, 30, 1300, 850)) << "the class also counts";

    x.ventana ("Resolve Project Manager", 300, 300, 400, 300);
    x.ventana ("DaVinci Resolve", 0, 0, 1500, 950, false);
    x.ventana ("DaVinci Resolve tooltip", 0, 0, 1590, 990, true, "Prueba", true);
    x.ventana ("Resolve dialog", 0, 0, 1580, 980, true, "Prueba", false, "_NET_WM_WINDOW_TYPE_DIALOG");
    x.ventana ("resolve lower case", 0, 0, 1570, 970);
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R (20, 30, 1300, 850))
        << "smaller, unmapped, override-redirect, dialog and other-case windows do not win";

    XUnmapWindow (x.pantalla, porClase);
    XSync (x.pantalla, False);
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R (100, 50, 1200, 800));

    // Floating and focus need a native window; without one they do nothing.
    juce::Component suelto;
    suelto.setSize (100, 100);
    estudio_mac::flotarEncima (suelto);
    estudio_mac::tomarFoco (suelto);
    EXPECT_FALSE (suelto.isAlwaysOnTop());

    juce::Component enEscritorio;
    enEscritorio.setBounds (10, 10, 100, 100);
    enEscritorio.addToDesktop (0);
    enEscritorio.setVisible (true);
    estudio_mac::flotarEncima (enEscritorio);
    EXPECT_TRUE (enEscritorio.isAlwaysOnTop());
    estudio_mac::tomarFoco (enEscritorio);
    enEscritorio.removeFromDesktop();

    // JUCE lets go of the private server before it stops.
    juce::XWindowSystem::deleteInstance();
    XSetErrorHandler (anterior);
}

TEST (VentanasX11, AjustesDeAccesibilidadDelEscritorio)
{
    Usuario u;
    u.variables.poner ("GSETTINGS_BACKEND", "keyfile");
    u.variables.quitar ("XDG_CONFIG_HOME");
    u.variables.poner ("XDG_DATA_DIRS", "/usr/local/share:/usr/share");   // where the desktop's schemas are
    EXPECT_FALSE (estudio_mac::reducirMovimiento());
    EXPECT_FALSE (estudio_mac::aumentarContraste());

    u.crear (".config/glib-2.0/settings/keyfile",
             "[org/gnome/desktop/interface]\nenable-animations=false\n\n[org/gnome/desktop/a11y/interface]\nhigh-contrast=true\n");
    EXPECT_TRUE (estudio_mac::reducirMovimiento());
    EXPECT_TRUE (estudio_mac::aumentarContraste());
}
