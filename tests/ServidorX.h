#pragma once

// Include after <gtest/gtest.h> and JUCE: the X headers define macros (None, Bool…) that clash with names there.
#include <juce_graphics/juce_graphics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

inline namespace servidorx
{
    // As in the application, where JUCE installs such a handler: X errors are not fatal.
    inline int ignorarErrorX (::Display*, XErrorEvent*) { return 0; }

    // A private X server for this test, so that windows other tests open on the shared display cannot
    // disturb the search, and ours cannot disturb them.
    struct ServidorX
    {
        ServidorX()
        {
            // A display number of our own, away from :0 (where a program without DISPLAY looks). The server
            // writes the number only once it listens there itself, so a number another test's server already
            // holds is never taken for ours.
            auto& azar = juce::Random::getSystemRandom();
            for (int intento = 0; intento < 8 && pantalla == nullptr; ++intento)
            {
                const auto numero = juce::String (400 + azar.nextInt (500));
                servidor = std::make_unique<juce::ChildProcess>();
                if (! servidor->start (juce::StringArray { "Xvfb", ":" + numero, "-displayfd", "1", "-screen", "0",
                                                           "1600x1000x24", "-nolisten", "tcp" },
                                       juce::ChildProcess::wantStdOut))
                    continue;
                juce::String escrito;
                char letra = 0;
                while (servidor->readProcessOutput (&letra, 1) == 1 && letra != '\n')
                    escrito << letra;
                if (escrito.trim() == numero)
                {
                    nombre = ":" + numero;
                    pantalla = XOpenDisplay (nombre.toRawUTF8());
                }
                if (pantalla == nullptr)
                    servidor->kill();
            }
            // A desktop's window manager creates these atoms; JUCE only uses atoms that already exist, so without
            // them its windows would not take part in the close protocol.
            if (pantalla != nullptr)
            {
                for (auto* atomo : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE",
                                     "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE",
                                     "_NET_WM_WINDOW_TYPE_NORMAL", "_MOTIF_WM_HINTS" })
                    XInternAtom (pantalla, atomo, False);
                XSync (pantalla, False);
            }
        }

        ~ServidorX()
        {
            if (gestor != nullptr)
                gestor->kill();
            if (pantalla != nullptr)
                XCloseDisplay (pantalla);
            if (servidor != nullptr)
                servidor->kill();
        }

        // Starts a window manager (openbox) on this server and waits until it has taken over, as on a
        // desktop: it frames, places and focuses windows and answers their requests.
        bool arrancarGestor()
        {
            if (pantalla == nullptr)
                return false;
            gestor = std::make_unique<juce::ChildProcess>();
            if (! gestor->start (juce::StringArray { "env", "DISPLAY=" + nombre, "openbox", "--sm-disable" }, 0))
                return false;
            const auto comprobacion = XInternAtom (pantalla, "_NET_SUPPORTING_WM_CHECK", False);
            for (int i = 0; i < 200; ++i)
            {
                ::Atom tipo = None;
                int formato = 0;
                unsigned long cuantos = 0, quedan = 0;
                unsigned char* datos = nullptr;
                const bool hay = XGetWindowProperty (pantalla, DefaultRootWindow (pantalla), comprobacion, 0, 1, False,
                                                     XA_WINDOW, &tipo, &formato, &cuantos, &quedan, &datos) == Success
                                 && cuantos > 0;
                if (datos != nullptr)
                    XFree (datos);
                if (hay)
                    return true;
                juce::Thread::sleep (25);
            }
            return false;
        }

        // A key typed into a window, through the server's test extension as if on its keyboard: the window is
        // given the input focus first; Ctrl (ControlMask) is held down around the key.
        void pulsar (::Window v, KeySym tecla, unsigned int modificadores = 0)
        {
            XSetInputFocus (pantalla, v, RevertToParent, CurrentTime);
            XSync (pantalla, False);
            const bool control = (modificadores & ControlMask) != 0;
            const auto codigoControl = XKeysymToKeycode (pantalla, XK_Control_L);
            const auto codigo = XKeysymToKeycode (pantalla, tecla);
            if (control)
                XTestFakeKeyEvent (pantalla, codigoControl, True, 0);
            XTestFakeKeyEvent (pantalla, codigo, True, 0);
            XTestFakeKeyEvent (pantalla, codigo, False, 0);
            if (control)
                XTestFakeKeyEvent (pantalla, codigoControl, False, 0);
            XSync (pantalla, False);
        }

        // The title a desktop's taskbar shows (_NET_WM_NAME, UTF-8).
        juce::String tituloNet (::Window v)
        {
            ::Atom tipo = None;
            int formato = 0;
            unsigned long cuantos = 0, quedan = 0;
            unsigned char* datos = nullptr;
            juce::String t;
            if (XGetWindowProperty (pantalla, v, XInternAtom (pantalla, "_NET_WM_NAME", False), 0, 1024, False,
                                    XInternAtom (pantalla, "UTF8_STRING", False), &tipo, &formato, &cuantos, &quedan,
                                    &datos) == Success && datos != nullptr)
                t = juce::String::fromUTF8 (reinterpret_cast<const char*> (datos), static_cast<int> (cuantos));
            if (datos != nullptr)
                XFree (datos);
            return t;
        }

        // Where a window's contents are on the screen, frames excluded.
        juce::Rectangle<int> enPantalla (::Window v)
        {
            XWindowAttributes a {};
            XGetWindowAttributes (pantalla, v, &a);
            int x = 0, y = 0;
            ::Window hijo = None;
            XTranslateCoordinates (pantalla, v, DefaultRootWindow (pantalla), 0, 0, &x, &y, &hijo);
            return { x, y, a.width, a.height };
        }

        // The whole screen as a PNG file (ImageMagick), for a person to look at.
        bool fotografiar (const juce::File& png)
        {
            png.getParentDirectory().createDirectory();
            juce::ChildProcess foto;
            if (! foto.start (juce::StringArray { "import", "-display", nombre, "-window", "root", png.getFullPathName() }, 0))
                return false;
            return foto.waitForProcessToFinish (20000) && png.existsAsFile();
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

        // The mapped top-level windows titled `titulo`, as the window list shows them now.
        std::vector<::Window> ventanasTituladas (const char* titulo)
        {
            std::vector<::Window> halladas;
            ::Window raiz = None, padre = None, *hijos = nullptr;
            unsigned int n = 0;
            if (XQueryTree (pantalla, DefaultRootWindow (pantalla), &raiz, &padre, &hijos, &n) != 0)
            {
                for (unsigned int i = 0; i < n; ++i)
                {
                    XWindowAttributes a {};
                    if (XGetWindowAttributes (pantalla, hijos[i], &a) != 0 && a.map_state == IsViewable
                        && tituloDe (hijos[i]) == titulo)
                        halladas.push_back (hijos[i]);
                }
            }
            if (hijos != nullptr)
                XFree (hijos);
            return halladas;
        }

        // The first viewable window titled `titulo` anywhere in the tree (a window manager puts clients
        // inside its frames), or None.
        ::Window buscarTitulada (const juce::String& titulo, ::Window desde = None, int profundidad = 0)
        {
            if (desde == None)
                desde = DefaultRootWindow (pantalla);
            ::Window raiz = None, padre = None, *hijos = nullptr, hallada = None;
            unsigned int n = 0;
            if (profundidad < 4 && XQueryTree (pantalla, desde, &raiz, &padre, &hijos, &n) != 0)
            {
                for (unsigned int i = 0; i < n && hallada == None; ++i)
                {
                    XWindowAttributes a {};
                    if (XGetWindowAttributes (pantalla, hijos[i], &a) == 0 || a.map_state != IsViewable)
                        continue;
                    hallada = tituloDe (hijos[i]) == titulo ? hijos[i] : buscarTitulada (titulo, hijos[i], profundidad + 1);
                }
            }
            if (hijos != nullptr)
                XFree (hijos);
            return hallada;
        }

        // The title as stored (JUCE writes WM_NAME as UTF-8).
        juce::String tituloDe (::Window v)
        {
            ::Atom tipo = None;
            int formato = 0;
            unsigned long cuantos = 0, quedan = 0;
            unsigned char* datos = nullptr;
            juce::String t;
            if (XGetWindowProperty (pantalla, v, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &tipo, &formato,
                                    &cuantos, &quedan, &datos) == Success && datos != nullptr)
                t = juce::String::fromUTF8 (reinterpret_cast<const char*> (datos), static_cast<int> (cuantos));
            if (datos != nullptr)
                XFree (datos);
            return t;
        }

        juce::Rectangle<int> limites (::Window v)
        {
            XWindowAttributes a {};
            XGetWindowAttributes (pantalla, v, &a);
            return { a.x, a.y, a.width, a.height };
        }

        // What a window manager sends when the user clicks a window's close button.
        void pedirCierre (::Window v)
        {
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.window = v;
            e.xclient.message_type = XInternAtom (pantalla, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long> (XInternAtom (pantalla, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent (pantalla, v, False, NoEventMask, &e);
            XSync (pantalla, False);
        }

        juce::String nombre;
        std::unique_ptr<juce::ChildProcess> servidor;
        std::unique_ptr<juce::ChildProcess> gestor;
        ::Display* pantalla = nullptr;
    };

    // Ctrl+O typed into the built application's main window until its file dialog has been asked for; called
    // from a run's `hasta` while the dialog is not there yet. The window is rebuilt once when it switches to the
    // native title bar: the one that stays (the same for 500 ms) gets the keys. On a busy machine the first keys
    // may come too early for it; they are typed again every 2 s.
    struct CtrlOHastaElSelector
    {
        explicit CtrlOHastaElSelector (ServidorX& servidorIn) : x (servidorIn) {}

        void intentar (juce::uint32 ahora)
        {
            const auto actual = x.buscarTitulada ("Velora Voice Studio");
            if (actual != ventana)
            {
                ventana = actual;
                listoDesde = ahora;
                return;
            }
            if (ventana == None || ahora - listoDesde < 500 || ahora - pulsadoEn < 2000)
                return;
            x.pulsar (ventana, XK_o, ControlMask);
            pulsadoEn = ahora;
        }

        ServidorX& x;
        ::Window ventana = None;    // the main window the keys went to
        juce::uint32 listoDesde = 0, pulsadoEn = 0;
    };
}

