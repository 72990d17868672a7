#!/bin/sh
# Builds the Debian package from a build folder, as `cpack -G DEB` does there, and checks it as a packager
# would: its control fields, its contents, that what is inside runs, and that lintian finds no error.
#   paquete_debian.sh BUILD_FOLDER
set -eu
compilacion=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

if ! cpack -G DEB -B "$tmp" --config "$compilacion/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "paquete: cpack falló"
    exit 1
fi
deb=$(ls "$tmp"/velora-voice-studio_*.deb)
echo "paquete: $(basename "$deb")"

fallos=0
falla() {
    echo "paquete: FALLO: $1"
    fallos=$((fallos + 1))
}

# Control fields.
campo() { dpkg-deb -f "$deb" "$1"; }
[ "$(campo Package)" = velora-voice-studio ] || falla "Package: $(campo Package)"
version=$(campo Version)
printf '%s\n' "$version" | grep -qE '^[0-9]+\.[0-9]+\.[0-9]+$' || falla "Version: $version"
[ "$(campo Architecture)" = "$(dpkg --print-architecture)" ] || falla "Architecture: $(campo Architecture)"
[ -n "$(campo Maintainer)" ] || falla "sin Maintainer"
[ -n "$(campo Description)" ] || falla "sin Description"
# Each alternative of each Depends entry, without its version.
dependencias=$(campo Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g')
for d in python3 python3-numpy python3-scipy python3-soundfile ffmpeg fonts-inter libjack-jackd2-0 \
         libfftw3-single3 libc6 libstdc++6 libx11-6 libasound2 libfreetype6 libflac12 libpng16-16; do
    printf '%s\n' "$dependencias" | grep -qx "$d" || falla "Depends sin $d: $(campo Depends)"
done

# Contents: the app, its desktop entry and icon, the engine's package folder, Debian's documents.
dpkg-deb -c "$deb" >"$tmp/contenido"
hay() {
    grep -qF -- "$1" "$tmp/contenido" || falla "no contiene $1"
}
hay " ./usr/bin/velora-voice-studio"
hay " ./usr/share/applications/velora-voice-studio.desktop"
hay " ./usr/share/icons/hicolor/scalable/apps/velora-voice-studio.svg"
hay " ./usr/share/Velora Voz/Estudio/velora_estudio.py"
hay " ./usr/share/Velora Voz/Estudio/instalar"
hay " ./usr/share/Velora Voz/Estudio/velora_idioma.sh"
hay " ./usr/share/Velora Voz/Estudio/modelos/denoiser.safetensors"
hay " ./usr/share/Velora Voz/Estudio/modelos/reuse_la.onnx"
hay " ./usr/share/Velora Voz/Estudio/python/bin/python3"
hay " ./usr/share/doc/velora-voice-studio/copyright"
hay " ./usr/share/doc/velora-voice-studio/changelog.gz"
hay " ./usr/share/man/man1/velora-voice-studio.1.gz"
for ejecutable in "usr/bin/velora-voice-studio" "usr/share/Velora Voz/Estudio/velora_estudio.py" \
                  "usr/share/Velora Voz/Estudio/instalar" "usr/share/Velora Voz/Estudio/python/bin/python3"; do
    grep -qE "^-rwxr-xr-x root/root .* \./$ejecutable\$" "$tmp/contenido" || falla "$ejecutable no es ejecutable"
done
if grep -v " root/root " "$tmp/contenido" | grep -q .; then falla "archivos que no son de root"; fi
# No link points anywhere by an absolute path, and no folder is empty.
if grep -q " -> /" "$tmp/contenido"; then falla "enlaces absolutos: $(grep ' -> /' "$tmp/contenido")"; fi
vacias=$(awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub (/^ +/, ""); ruta[NR] = $0 }
              END { for (i = 1; i <= NR; i++) if (ruta[i] ~ /\/$/) {
                        lleno = 0
                        for (j = 1; j <= NR; j++) if (j != i && index (ruta[j], ruta[i]) == 1) lleno = 1
                        if (! lleno) print ruta[i] } }' "$tmp/contenido")
[ -z "$vacias" ] || falla "carpetas vacías: $vacias"
if grep -qE "pruebas/|__pycache__|\.pyc" "$tmp/contenido"; then falla "pruebas o bytecode del motor"; fi

# What is inside works: the executable finds its libraries and has no symbol table left, the engine
# improves a clip, and its installer lays a copy out for a user.
dpkg-deb -x "$deb" "$tmp/raiz"
ejecutable="$tmp/raiz/usr/bin/velora-voice-studio"
# Built as Debian builds its packages: with RELRO and BIND_NOW, no compiler comment left (lintian below
# checks the fortified calls).
if ! readelf -d "$ejecutable" | grep -q "BIND_NOW\|FLAGS.*NOW"; then falla "sin BIND_NOW"; fi
if ! readelf -l "$ejecutable" | grep -q "GNU_RELRO"; then falla "sin RELRO"; fi
if readelf -S "$ejecutable" | grep -qE "\.comment|\.note[[:space:]]"; then falla "secciones innecesarias: $(readelf -S "$ejecutable" | grep -E '\.comment|\.note ')"; fi
if ! desktop-file-validate "$tmp/raiz/usr/share/applications/velora-voice-studio.desktop" >"$tmp/escritorio.log" 2>&1; then
    falla "la entrada de escritorio no es válida: $(cat "$tmp/escritorio.log")"
fi
if ldd "$ejecutable" | grep -q "not found"; then falla "bibliotecas que faltan: $(ldd "$ejecutable" | grep 'not found')"; fi
if readelf -S "$ejecutable" | grep -q "\.symtab"; then falla "el ejecutable no está despojado"; fi
# One version everywhere: the package's is the executable's own, the man page's and the changelog's latest.
del_ejecutable=$("$ejecutable" --version 2>/dev/null | head -n 1 | awk '{ print $NF }')
[ "$del_ejecutable" = "$version" ] || falla "el ejecutable dice '$del_ejecutable', el paquete $version"
del_manual=$(gzip -dc "$tmp/raiz/usr/share/man/man1/velora-voice-studio.1.gz" | sed -n '1s/.*"Velora Voice Studio \([^"]*\)".*/\1/p')
[ "$del_manual" = "$version" ] || falla "la página del manual dice '$del_manual', el paquete $version"
del_cambios=$(gzip -dc "$tmp/raiz/usr/share/doc/velora-voice-studio/changelog.gz" | sed -n '1s/^velora-voice-studio (\([^)]*\)).*/\1/p')
[ "$del_cambios" = "$version" ] || falla "el changelog dice '$del_cambios', el paquete $version"
paquete="$tmp/raiz/usr/share/Velora Voz/Estudio"
/usr/bin/python3 -c "
import numpy as np, soundfile as sf
t = np.arange(48000 * 2) / 48000.0
x = 0.3 * np.sin(2 * np.pi * 220 * t) * (t > 0.8) + 0.03 * np.random.default_rng(1).standard_normal(t.size)
sf.write('$tmp/clip.wav', x, 48000, subtype='PCM_24')
"
"$paquete/python/bin/python3" -I "$paquete/velora_estudio.py" "$tmp/clip.wav" --modo natural \
    --salida "$tmp/resultado.wav" >"$tmp/motor.log" 2>&1 || true
grep -qx "LISTO" "$tmp/motor.log" || falla "el motor del paquete no terminó: $(tail -3 "$tmp/motor.log")"
[ -s "$tmp/resultado.wav" ] || falla "el motor del paquete no escribió el resultado"
# The learned cleaner with the model the package ships (found beside the script).
env -u VELORA_ESTUDIO_MODELOS "$paquete/python/bin/python3" -I "$paquete/velora_estudio.py" "$tmp/clip.wav" \
    --modo natural --limpiador v1 --salida "$tmp/resultado_v1.wav" >"$tmp/motor_v1.log" 2>&1 || true
grep -qx "LISTO" "$tmp/motor_v1.log" || falla "el motor del paquete no terminó con v1: $(tail -3 "$tmp/motor_v1.log")"
env -u VELORA_ESTUDIO_MODELOS "$paquete/python/bin/python3" -I "$paquete/velora_estudio.py" "$tmp/clip.wav" \
    --modo estudio --limpiador v2 --salida "$tmp/resultado_v2.wav" >"$tmp/motor_v2.log" 2>&1 || true
grep -qx "LISTO" "$tmp/motor_v2.log" || falla "el motor del paquete no terminó con v2: $(tail -3 "$tmp/motor_v2.log")"
"$paquete/instalar" "$tmp/usuario/Estudio" >/dev/null 2>&1 || falla "el instalador del paquete falló"
[ -f "$tmp/usuario/Estudio/velora_estudio.py" ] || falla "el instalador no dejó el motor"

# Lintian with every tag shown (info, experimental and pedantic ones too): none may be reported.
if command -v lintian >/dev/null 2>&1; then
    lintian -I -E --pedantic --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || true
    cat "$tmp/lintian.log"
    if grep -qE "^[EWIPXO]: " "$tmp/lintian.log"; then falla "lintian informa: $(grep -cE '^[EWIPXO]: ' "$tmp/lintian.log") etiquetas"; fi
else
    falla "falta lintian (scripts/setup lo instala)"
fi

if [ "$fallos" -ne 0 ]; then
    echo "paquete: $fallos fallos"
    exit 1
fi
echo "paquete: correcto"
