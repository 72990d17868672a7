// GoogleTest goes first: the X headers define macros (None, Bool…) that clash with its names.
#include <gtest/gtest.h>

// Must come before any JUCE header: the preprocessor reads it there to pull in the Xlib headers
// that XUnmapWindow and XSync below need.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "estudio_mac/Ventanas.h"
#include "tests/PantallaPrivada.h"
#include "tests/Usuario.h"


class VentanasX11EnPantalla : public PantallaPrivada {};

TEST_F (VentanasX11EnPantalla, BuscaLaMayorVentanaNormalDeResolve)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R()) << "nothing open";

    // At 1590x990 this is larger than any Resolve window that follows, so a search by size alone
    // would pick it.
    x->ventana ("Editor de texto", 0, 0, 1590, 990);
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R()) << "no Resolve window";

    x->ventana ("DaVinci Resolve", 100, 50, 1200, 800);
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R (100, 50, 1200, 800));

    // Only the class matches here, not the title. Its area, 1300x850 = 1,105,000, beats 1200x800 =
    // 960,000, so the answer changes. The handle is kept to unmap it later.
    const auto porClase = x->ventana ("Fairlight", 20, 30, 1300, 850, true, "Resolve");
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R (20, 30, 1300, 850)) << "the class also counts";

    x->ventana ("Resolve Project Manager", 300, 300, 400, 300);
    // From here on each decoy exceeds 1,105,000 in area (this one is 1500x950 = 1,425,000), so
    // only its disqualifying trait keeps it from winning.
    x->ventana ("DaVinci Resolve", 0, 0, 1500, 950, false);
    x->ventana ("DaVinci Resolve tooltip", 0, 0, 1590, 990, true, "Prueba", true);
    x->ventana ("Resolve dialog", 0, 0, 1580, 980, true, "Prueba", false, "_NET_WM_WINDOW_TYPE_DIALOG");
    x->ventana ("resolve lower case", 0, 0, 1570, 970);
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R (20, 30, 1300, 850))
        << "smaller, unmapped, override-redirect, dialog and other-case windows do not win";

    XUnmapWindow (x->pantalla, porClase);
    // Xlib buffers requests; XSync sends the unmap and waits until the server has processed it, so
    // the next search falls back to the 1200x800 window.
    XSync (x->pantalla, False);
    EXPECT_EQ (estudio_mac::ventanaDeResolve(), R (100, 50, 1200, 800));

    // Floating and focus need a native window; without one they do nothing.
    juce::Component suelto;
    suelto.setSize (100, 100);
    estudio_mac::flotarEncima (suelto);
    estudio_mac::tomarFoco (suelto);
    // The flag staying false shows that flotarEncima left a component without a native window
    // untouched.
    EXPECT_FALSE (suelto.isAlwaysOnTop());

    juce::Component enEscritorio;
    enEscritorio.setBounds (10, 10, 100, 100);
    // Creates the native window, with no style flags, that the first component lacked.
    enEscritorio.addToDesktop (0);
    enEscritorio.setVisible (true);
    estudio_mac::flotarEncima (enEscritorio);
    EXPECT_TRUE (enEscritorio.isAlwaysOnTop());
    estudio_mac::tomarFoco (enEscritorio);
    enEscritorio.removeFromDesktop();
}

TEST (VentanasX11, AjustesDeAccesibilidadDelEscritorio)
{
    Usuario u;
    u.variables.poner ("GSETTINGS_BACKEND", "keyfile");
    // Without this variable GLib falls back to .config under the home directory, matching the path
    // of the file written below.
    u.variables.quitar ("XDG_CONFIG_HOME");
    u.variables.poner ("XDG_DATA_DIRS", "/usr/local/share:/usr/share");   // where the desktop's schemas are
    // No keyfile exists yet, so the schema defaults apply: animations on, high contrast off.
    EXPECT_FALSE (estudio_mac::reducirMovimiento());
    EXPECT_FALSE (estudio_mac::aumentarContraste());

    u.crear (".config/glib-2.0/settings/keyfile",
             "[org/gnome/desktop/interface]\nenable-animations=false\n\n[org/gnome/desktop/a11y/interface]\nhigh-contrast=true\n");
    // The sense is inverted: enable-animations=false means reduced motion is true. Both settings
    // must be read afresh, since the earlier calls returned false in this same process.
    EXPECT_TRUE (estudio_mac::reducirMovimiento());
    EXPECT_TRUE (estudio_mac::aumentarContraste());
}
