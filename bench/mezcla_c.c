/* Plain C mix of a stem set, the comparison for the reference engine's remix.
 *
 *   mezcla_c OUT.wav BITS G_ORIGINAL G_NATURAL G_ESTUDIO G_ESTUDIO_FASE STEMS_FOLDER FRAMES
 *
 * Maps each float WAV stem whose gain is not zero, sums out = src * g + out (fused, in
 * single precision) block by block, clips to -1..1 and writes a WAV of 32-bit float
 * (BITS 32) or 24-bit integer (BITS 24) samples through one buffered stream. Stereo
 * stems only (what the benchmark builds). */
#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* Maps the needed stems, writes the header, then repeats one cycle per block: clear the sum, add
   each mapped stem, clip, convert if needed and write. The header comes first and takes its sizes
   from FRAMES, so the output is never rewound. A stem with zero gain keeps a null pointer, which
   the mixing loop skips, and its file need not exist. Mappings last until the process ends. */
enum { BLOQUE = 65536, CANALES = 2 };

/* Returns a pointer into the mapping, at the first sample. Every failure exits, so callers never
   see null. The format chunk is not read: the caller must supply stereo 32-bit float. */
static const float *mapear_datos (const char *ruta, long frames)
{
    int fd = open (ruta, O_RDONLY);
    if (fd < 0) { perror (ruta); exit (1); }
    struct stat st;
    fstat (fd, &st);
    const unsigned char *p = mmap (NULL, (size_t) st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    /* The mapping stays valid after its descriptor is closed. */
    close (fd);
    if (p == MAP_FAILED) { perror ("mmap"); exit (1); }
    /* Walk the RIFF chunks to "data". */
    size_t pos = 12;
    /* Starts past the 12 bytes of "RIFF", size and "WAVE"; the test keeps each 8-byte chunk header
       inside the file. */
    while (pos + 8 <= (size_t) st.st_size) {
        uint32_t largo;
        memcpy (&largo, p + pos + 4, 4);
        if (memcmp (p + pos, "data", 4) == 0) {
            if (pos + 8 + (size_t) frames * CANALES * 4 > (size_t) st.st_size) {
                fprintf (stderr, "%s: corta\n", ruta);
                exit (1);
            }
            madvise ((void *) p, (size_t) st.st_size, MADV_SEQUENTIAL);
            return (const float *) (p + pos + 8);
        }
        /* Chunks are padded to even length: one of 5 bytes advances 8 + 5 + 1 = 14. */
        pos += 8 + largo + (largo & 1);
    }
    fprintf (stderr, "%s: sin datos\n", ruta);
    exit (1);
}

static void cabecera (FILE *f, long frames, int bits)
{
    uint32_t bytes = (uint32_t) (frames * CANALES * (bits / 8));
    /* Format tag 3 is float and 1 is integer PCM. At 24 bits a frame takes 6 bytes, so 48000
       frames give 288000 data bytes and a RIFF size of 288036. */
    uint16_t tipo = bits == 32 ? 3 : 1, canales = CANALES, alineado = CANALES * bits / 8, b = (uint16_t) bits;
    uint32_t sr = 48000, por_segundo = sr * alineado, fmt = 16, riff = 36 + bytes;
    fwrite ("RIFF", 1, 4, f); fwrite (&riff, 4, 1, f); fwrite ("WAVEfmt ", 1, 8, f);
    fwrite (&fmt, 4, 1, f); fwrite (&tipo, 2, 1, f); fwrite (&canales, 2, 1, f);
    fwrite (&sr, 4, 1, f); fwrite (&por_segundo, 4, 1, f); fwrite (&alineado, 2, 1, f);
    fwrite (&b, 2, 1, f); fwrite ("data", 1, 4, f); fwrite (&bytes, 4, 1, f);
}

int main (int argc, char **argv)
{
    if (argc != 9) { fprintf (stderr, "uso: mezcla_c OUT BITS G0 G1 G2 G3 CARPETA FRAMES\n"); return 2; }
    const char *nombres[4] = { "original", "natural", "estudio", "estudio_fase" };
    int bits = atoi (argv[2]);
    long frames = atol (argv[8]);
    const float *fuentes[4] = { 0 };
    float g[4];
    for (int i = 0; i < 4; ++i) {
        g[i] = strtof (argv[3 + i], NULL);
        if (g[i] != 0.0f) {
            char ruta[4096];
            snprintf (ruta, sizeof ruta, "%s/%s.wav", argv[7], nombres[i]);
            fuentes[i] = mapear_datos (ruta, frames);
        }
    }
    FILE *f = fopen (argv[1], "wb");
    if (!f) { perror (argv[1]); return 1; }
    /* Must precede any other operation on the stream, so it comes before the header. */
    setvbuf (f, NULL, _IOFBF, 1 << 20);
    cabecera (f, frames, bits);
    static float suma[BLOQUE * CANALES];
    static unsigned char bytes24[BLOQUE * CANALES * 3];
    for (long hecho = 0; hecho < frames; hecho += BLOQUE) {
        /* The last block may be short: 100000 frames split into 65536 and 34464. */
        long n = frames - hecho < BLOQUE ? frames - hecho : BLOQUE;
        long m = n * CANALES;
        memset (suma, 0, sizeof (float) * (size_t) m);
        for (int i = 0; i < 4; ++i)
            if (fuentes[i]) {
                const float *s = fuentes[i] + hecho * CANALES;
                for (long k = 0; k < m; ++k)
                    suma[k] = fmaf (s[k], g[i], suma[k]);
            }
        /* Clipping before conversion keeps the 24-bit result within ±8388607. */
        for (long k = 0; k < m; ++k)
            suma[k] = suma[k] > 1.0f ? 1.0f : (suma[k] < -1.0f ? -1.0f : suma[k]);
        if (bits == 32) {
            if (fwrite (suma, sizeof (float), (size_t) m, f) != (size_t) m) { perror ("fwrite"); return 1; }
        } else {
            for (long k = 0; k < m; ++k) {
                int32_t v = (int32_t) lrintf (suma[k] * 8388607.0f);
                /* Low byte first, as WAV requires: -1.0 becomes -8388607, stored as 01 00 80. */
                bytes24[3 * k] = (unsigned char) v;
                bytes24[3 * k + 1] = (unsigned char) (v >> 8);
                bytes24[3 * k + 2] = (unsigned char) (v >> 16);
            }
            if (fwrite (bytes24, 3, (size_t) m, f) != (size_t) m) { perror ("fwrite"); return 1; }
        }
    }
    /* Closing flushes what is still buffered, so a late write error shows up only here. */
    if (fclose (f) != 0) { perror ("fclose"); return 1; }
    return 0;
}
