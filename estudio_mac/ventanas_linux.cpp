// Works over the X11 connection JUCE already holds to find another program's window and to raise,
// shape, focus and title this program's own. The search in ventanaDeResolve reads window
// properties as raw bytes, turns them into ids or text, and returns the best match in JUCE's
// logical coordinates. Functions that take a component look up its native peer and make no native
// change without one. Desktop settings and folders go through outside programs instead. The define
// has to come before the JUCE headers, or they would not expose their X11 parts.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "estudio_mac/Ventanas.h"
#include "ajustes/Utf8.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

// POSIX leaves this declaration to the program; mostrarEnCarpeta passes it on so the opener runs
// with the same environment.
extern char** environ;

namespace
{
    ::Display* pantallaDeJuce()
    {
        auto* sistema = juce::XWindowSystem::getInstance();
        return sistema != nullptr ? sistema->getDisplay() : nullptr;
    }

    // One property of a window as raw bytes; empty when absent.
    std::vector<unsigned char> propiedad (::Display* d, ::Window w, ::Atom nombre, ::Atom tipo)
    {
        ::Atom tipoReal = None;
        int formato = 0;
        unsigned long cuantos = 0, quedan = 0;
        unsigned char* datos = nullptr;
        std::vector<unsigned char> bytes;

        if (XGetWindowProperty (d, w, nombre, 0, 65536, False, tipo, &tipoReal, &formato, &cuantos, &quedan, &datos) == Success
            && datos != nullptr && tipoReal != None)
        {
            // Xlib hands format 32 items over as longs, not as 4-byte values: three window ids
            // take 24 bytes where a long has 8. A property of another type than the one asked for
            // arrives with zero items, so it also ends up empty.
            const auto tamano = static_cast<size_t> (formato == 32 ? sizeof (long) : static_cast<size_t> (formato / 8)) * cuantos;
            bytes.assign (datos, datos + tamano);
        }
        if (datos != nullptr)
            XFree (datos);
        return bytes;
    }

    // Also used for atoms, which arrive as longs too. A remainder shorter than one long is dropped
    // by the division.
    std::vector<::Window> ventanasDe (const std::vector<unsigned char>& bytes)
    {
        std::vector<::Window> ventanas (bytes.size() / sizeof (long));
        for (size_t i = 0; i < ventanas.size(); ++i)
        {
            long valor = 0;
            // Copied rather than cast, because a byte buffer promises no alignment for long.
            std::memcpy (&valor, bytes.data() + i * sizeof (long), sizeof (long));
            ventanas[i] = static_cast<::Window> (valor);
        }
        return ventanas;
    }

    // The client window under a top-level window: the one carrying WM_STATE (a window manager reparents
    // clients into frames). Without a window manager there is no WM_STATE and the window itself is the client.
    ::Window cliente (::Display* d, ::Window w, ::Atom estadoWm, int profundidad = 0)
    {
        if (! propiedad (d, w, estadoWm, AnyPropertyType).empty())
            return w;
        // The top-level window is depth 0, so windows down to depth 4 are tested for WM_STATE but
        // those at depth 4 are not searched further. This bounds the round trips to the X server.
        if (profundidad > 3)
            return None;

        ::Window raiz = None, padre = None, *hijos = nullptr;
        unsigned int n = 0;
        ::Window encontrada = None;
        if (XQueryTree (d, w, &raiz, &padre, &hijos, &n) != 0)
        {
            for (unsigned int i = 0; i < n && encontrada == None; ++i)
                encontrada = cliente (d, hijos[i], estadoWm, profundidad + 1);
        }
        if (hijos != nullptr)
            XFree (hijos);
        return encontrada;
    }

    // Despite the name, visibility is not tested here; ventanaDeResolve drops the unmapped
    // windows. The window manager's own list is preferred, and the tree is walked only when that
    // list is absent or empty.
    std::vector<::Window> clientesVisibles (::Display* d, ::Window raiz)
    {
        const auto lista = propiedad (d, raiz, XInternAtom (d, "_NET_CLIENT_LIST", False), XA_WINDOW);
        if (! lista.empty())
            return ventanasDe (lista);

        const auto estadoWm = XInternAtom (d, "WM_STATE", False);
        std::vector<::Window> clientes;
        ::Window r = None, padre = None, *hijos = nullptr;
        unsigned int n = 0;
        if (XQueryTree (d, raiz, &r, &padre, &hijos, &n) != 0)
        {
            for (unsigned int i = 0; i < n; ++i)
            {
                const auto c = cliente (d, hijos[i], estadoWm);
                // A top-level window without WM_STATE below it stands for itself, which covers
                // running without a window manager.
                clientes.push_back (c != None ? c : hijos[i]);
            }
        }
        if (hijos != nullptr)
            XFree (hijos);
        return clientes;
    }

    // A normal window: no type, or the normal type (dialogs, docks, menus and tooltips are not).
    bool esNormal (::Display* d, ::Window w)
    {
        const auto tipos = ventanasDe (propiedad (d, w, XInternAtom (d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM));
        if (tipos.empty())
            return true;
        // Only the first type decides, since a window lists its types in order of preference.
        return static_cast<::Atom> (tipos.front()) == XInternAtom (d, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    }

    juce::String textoDe (const std::vector<unsigned char>& bytes)
    {
        // Titles come from other programs (legacy ones in Latin-1): checked before JUCE sees them.
        return textoDeBytes ({ reinterpret_cast<const char*> (bytes.data()), bytes.size() });
    }

    // Title (UTF-8 or legacy) and both parts of WM_CLASS, joined.
    juce::String nombresDe (::Display* d, ::Window w)
    {
        // The line breaks between the parts keep a search from matching across the end of one name
        // and the start of the next.
        auto nombres = textoDe (propiedad (d, w, XInternAtom (d, "_NET_WM_NAME", False), XInternAtom (d, "UTF8_STRING", False)));
        nombres << "\n" << textoDe (propiedad (d, w, XA_WM_NAME, AnyPropertyType));
        auto clase = propiedad (d, w, XA_WM_CLASS, XA_STRING);   // instance and class, each ending in a NUL
        // "a", NUL, "b", NUL becomes two lines, so the class is not cut off at the first NUL.
        std::replace (clase.begin(), clase.end(), static_cast<unsigned char> (0), static_cast<unsigned char> ('\n'));
        nombres << "\n" << textoDe (clase);
        return nombres;
    }

    // The value a desktop setting prints through gsettings, or "" when it cannot be read quickly.
    juce::String ajusteDeEscritorio (const char* esquema, const char* clave)
    {
        juce::ChildProcess gsettings;
        if (! gsettings.start (juce::StringArray { "gsettings", "get", esquema, clave }, juce::ChildProcess::wantStdOut))
            return {};
        // Blocks the caller for at most half a second. Output is read only after the process ends,
        // which suits a one-word value; output larger than the pipe would stall the child until
        // this limit.
        if (! gsettings.waitForProcessToFinish (500))
        {
            gsettings.kill();
            return {};
        }
        // Trimming removes the final line feed, so callers can compare with a bare "true" or
        // "false".
        return gsettings.readAllProcessOutput().trim();
    }
}

namespace estudio_mac
{
    // Of the viewable, normal windows whose title or class contains "Resolve" (case matters), the
    // one with the largest area wins, so small secondary windows lose to the main one. Empty when
    // there is no display or no match.
    juce::Rectangle<int> ventanaDeResolve()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto* d = pantallaDeJuce();
        if (d == nullptr)
            return {};

        juce::XWindowSystemUtilities::ScopedXLock bloqueo;
        const auto raiz = DefaultRootWindow (d);
        juce::Rectangle<int> mejor;
        long mejorArea = 0;

        for (const auto w : clientesVisibles (d, raiz))
        {
            XWindowAttributes atributos {};
            // Windows that are unmapped, input-only or bypass the window manager (such as menus)
            // cannot be the main window. The cheap attribute tests run before the property
            // requests.
            if (XGetWindowAttributes (d, w, &atributos) == 0 || atributos.map_state != IsViewable
                || atributos.c_class != InputOutput || atributos.override_redirect != False || ! esNormal (d, w))
                continue;
            if (! nombresDe (d, w).contains ("Resolve"))
                continue;

            // The position in the attributes is relative to the parent, often a window manager's
            // frame, so the window's own origin is translated to the root.
            int x = 0, y = 0;
            ::Window hijo = None;
            if (XTranslateCoordinates (d, w, raiz, 0, 0, &x, &y, &hijo) == 0)
                continue;

            const long area = static_cast<long> (atributos.width) * static_cast<long> (atributos.height);
            // Strictly greater: between equal areas the first one found stays, and a zero area
            // never wins.
            if (area > mejorArea)
            {
                mejorArea = area;
                mejor = { x, y, atributos.width, atributos.height };
            }
        }

        if (mejor.isEmpty())
            return {};
        // X reports physical pixels; JUCE places windows in logical ones.
        return juce::Desktop::getInstance().getDisplays().physicalToLogical (mejor);
    }

    void flotarEncima (juce::Component& c)
    {
        if (c.getPeer() == nullptr)
            return;

        // An X11 peer cannot change its always-on-top state: JUCE replaces the native window (and deletes
        // the old peer) to apply it, so the peer is only looked up afterwards.
        c.setAlwaysOnTop (true);
        // Brought forward without taking the keyboard from whatever has it.
        if (auto* par = c.getPeer())
            par->toFront (false);
    }

    // Cuts the native window to the rounded box given in logical units. False means that nothing
    // was cut: no peer or display, no shape extension, or a desktop where semi-transparent windows
    // work and the corners need no cutting.
    bool recortarVentana (juce::Component& c, juce::Rectangle<int> caja, int radio)
    {
        auto* par = c.getPeer();
        auto* d = pantallaDeJuce();
        if (par == nullptr || d == nullptr || juce::Desktop::canUseSemiTransparentWindows())
            return false;
        int primerEvento = 0, primerError = 0;
        if (! XShapeQueryExtension (d, &primerEvento, &primerError))
            return false;

        const auto ventana = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (par->getNativeHandle()));
        const double escala = par->getPlatformScaleFactor();
        // The shape extension counts physical pixels, so box and radius are scaled alike: at a
        // factor of 1.5, a radius of 10 becomes 15.
        const auto fisica = (caja.toDouble() * escala).toNearestInt();
        const double r = radio * escala;

        // The rounded card, one band per scan line of its corners and one block between them.
        std::vector<XRectangle> bandas;
        // Limited to half the height so that the top and bottom corner bands never overlap, even
        // when the radius exceeds the box.
        const int filas = juce::jmin (static_cast<int> (std::ceil (r)), fisica.getHeight() / 2);
        for (int y = 0; y < filas; ++y)
        {
            const double dy = r - (y + 0.5);
            // How far the row is inset, measured at the pixel's centre. With r = 10, row 0 has dy
            // = 9.5 and an inset of round(10 - 3.12) = 7, while row 9 has dy = 0.5 and an inset of
            // 0.
            const int sangria = static_cast<int> (std::round (r - std::sqrt (juce::jmax (0.0, r * r - dy * dy))));
            const auto ancho = static_cast<unsigned short> (juce::jmax (0, fisica.getWidth() - 2 * sangria));
            for (const int fila : { fisica.getY() + y, fisica.getBottom() - 1 - y })
                bandas.push_back ({ static_cast<short> (fisica.getX() + sangria), static_cast<short> (fila), ancho, 1 });
        }
        // For a box 100 high with 10 corner rows, this block covers the 80 rows left in the
        // middle.
        bandas.push_back ({ static_cast<short> (fisica.getX()), static_cast<short> (fisica.getY() + filas),
                            static_cast<unsigned short> (fisica.getWidth()),
                            static_cast<unsigned short> (juce::jmax (0, fisica.getHeight() - 2 * filas)) });

        // What is drawn and what takes clicks: nothing outside the card.
        for (const int clase : { ShapeBounding, ShapeInput })
            XShapeCombineRectangles (d, ventana, clase, 0, 0, bandas.data(), static_cast<int> (bandas.size()), ShapeSet, Unsorted);
        // Requests wait in Xlib's buffer, so they are sent now rather than with some later call.
        XFlush (d);
        return true;
    }

    void tomarFoco (juce::Component& c)
    {
        auto* par = c.getPeer();
        if (par == nullptr)
            return;
        // The window comes first: a component can only hold the keyboard focus while its window
        // has it.
        par->toFront (true);
        c.grabKeyboardFocus();
    }

    bool reducirMovimiento()
    {
        // The setting says whether animations are on, hence the comparison with "false". An
        // unreadable setting gives "", which counts as no wish for less motion.
        return ajusteDeEscritorio ("org.gnome.desktop.interface", "enable-animations") == "false";
    }

    bool aumentarContraste()
    {
        return ajusteDeEscritorio ("org.gnome.desktop.a11y.interface", "high-contrast") == "true";
    }

    void comoAccesorio (bool) {}

    void mostrarEnCarpeta (const juce::File& archivo)
    {
        // The folder is opened, not the file; a folder passed in is opened itself.
        const auto carpeta = archivo.isDirectory() ? archivo : archivo.getParentDirectory();
        const auto ruta = carpeta.getFullPathName().toStdString();

        std::string programa = "xdg-open";
        // The list must end in a null pointer, and both strings must outlive the spawn call. No
        // shell is involved, so spaces in the path need no quoting.
        std::vector<char*> argumentos { programa.data(), const_cast<char*> (ruta.c_str()), nullptr };

        pid_t pid = 0;
        if (posix_spawnp (&pid, programa.c_str(), nullptr, nullptr, argumentos.data(), environ) != 0)
        {
            juce::Logger::writeToLog ("revelar: no se pudo abrir " + carpeta.getFullPathName());
            return;
        }
        // Reap the opener when it ends, without holding anyone up.
        juce::Thread::launch ([pid]
        {
            int estado = 0;
            ::waitpid (pid, &estado, 0);
        });
    }

    void ponerTitulo (juce::Component& c, const juce::String& titulo)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        c.setName (titulo);
        auto* par = c.getPeer();
        auto* d = pantallaDeJuce();
        if (par == nullptr || d == nullptr)
            return;

        const auto ventana = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (par->getNativeHandle()));
        const auto bytes = titulo.toRawUTF8();
        // Format 8 counts bytes, not characters: "Año" has 3 characters but 4 bytes.
        const auto largo = static_cast<int> (std::strlen (bytes));
        juce::XWindowSystemUtilities::ScopedXLock bloqueo;
        const auto utf8 = XInternAtom (d, "UTF8_STRING", False);
        // The first two names are the ones modern window managers read, the last two the older
        // ones; all four get the same UTF-8 bytes so they cannot disagree.
        for (auto* nombre : { "_NET_WM_NAME", "_NET_WM_ICON_NAME", "WM_NAME", "WM_ICON_NAME" })
            XChangeProperty (d, ventana, XInternAtom (d, nombre, False), utf8, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (bytes), largo);
        XFlush (d);
    }
}
