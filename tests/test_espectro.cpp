/*
 * Tests the spectrum picture of an audio file: 6 time frames per column and 160 bands per frame,
 * with values from 0 to 1. The fast transform is compared with a direct DFT, and the whole
 * analysis with a plain version built on that DFT. The other tests hold single rules in place:
 * band positions, the 64 dB range, silence, bad input, threads and formats. The file tests write
 * samples, call calcularEspectro and read the flat result at frame * 160 + band. The background
 * reading is tested apart, because its answer comes later through a callback.
 */
#include "espectro/AnalisisEspectro.h"
#include "espectro/LecturaEspectro.h"
#include "espectro/LecturaFondo.h"
#include "pistas/DuracionAudio.h"
#include "tests/Senales.h"
#include "tests/Usuario.h"
#include "tests/Entorno.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <thread>

namespace
{
    using juce::int64;
    constexpr int N = espectro::puntos;

    // The plain DFT, in double precision, of 4096 real samples: |X[k]|^2 for k = 0..2048.
    std::vector<double> potenciaDirecta (const std::vector<double>& x)
    {
        // Filled once, on the first call, and reused by the later ones: it holds the cosine and
        // sine of every angle the sum can need, so the double loop below does no trigonometry.
        static const auto tablas = []
        {
            std::pair<std::vector<double>, std::vector<double>> t { std::vector<double> (N), std::vector<double> (N) };
            for (int j = 0; j < N; ++j)
            {
                t.first[(size_t) j] = std::cos (juce::MathConstants<double>::twoPi * j / N);
                t.second[(size_t) j] = std::sin (juce::MathConstants<double>::twoPi * j / N);
            }
            return t;
        }();
        std::vector<double> p ((size_t) espectro::casillas);
        for (size_t k = 0; k < p.size(); ++k)
        {
            double re = 0.0, im = 0.0;
            for (size_t n = 0; n < (size_t) N; ++n)
            {
                // The angle 2*pi*n*k/N repeats every N steps, so the product is reduced as an
                // integer and stays inside the tables: n = 3, k = 2000 gives 6000, which is entry
                // 1904.
                const size_t j = (n * k) % (size_t) N;
                re += x[n] * tablas.first[j];
                im -= x[n] * tablas.second[j];
            }
            p[k] = re * re + im * im;
        }
        return p;
    }

    // The whole analysis written out plainly on top of the direct DFT, from samples already in memory.
    std::vector<float> espectroDeReferencia (const std::vector<std::vector<float>>& canales, double sr, int columnas)
    {
        const int64 total = (int64) canales[0].size();
        // Channels after the second are left out of the mix, the rule TerceraPistaNoCuenta checks
        // on the real analysis.
        const int ch = (int) std::min<size_t> (canales.size(), 2);
        const int64 F = 6 * (int64) columnas;
        // The top edge is 11 kHz unless the sample rate is too low for it: 48000 Hz gives min
        // (22800, 11000) = 11000, while 8000 Hz gives 3800.
        const double fmax = std::min (0.95 * sr / 2.0, 11000.0);
        std::vector<double> borde (161);
        // The 161 edges are evenly spaced in logarithm and kept in bins, not hertz. At 48000 Hz
        // they run from 4.69 to 938.67, each about 3.4 % above the one before.
        for (int k = 0; k <= 160; ++k)
            borde[(size_t) k] = 55.0 * std::pow (fmax / 55.0, k / 160.0) * 4096.0 / sr;

        std::vector<double> db ((size_t) (F * 160));
        double mayor = -200.0;
        for (int64 f = 0; f < F; ++f)
        {
            // Both ends of a frame come from the same integer division, so frames meet without
            // gaps whatever the remainder. With fewer samples than frames some would have length
            // 0, and L is raised to 1: a single sample over 6 frames gives s = 0 and L = 1 in all
            // of them.
            const int64 s = f * total / F;
            const int64 L = std::max<int64> ((f + 1) * total / F - s, 1);
            const int64 hop = std::max<int64> (L / 3, 1024);
            const int64 c = s + L / 2;
            std::vector<double> acc (2049, 0.0);
            for (int64 k = -1; k <= 1; ++k)
            {
                // Three windows around the frame's centre are averaged, with each start held
                // between 0 and the last full window. With 9000 samples in 6 frames the hop is
                // 1024: frame 3 has its centre at 5250 and starts at 2178, 3202 and 4226, while
                // frame 5, centred at 8250, has all three cut back to 4904.
                const int64 p = c + k * hop < 2048 ? 0 : std::min (c - 2048 + k * hop, std::max<int64> (total - 4096, 0));
                std::vector<double> x (4096, 0.0);
                // In a clip shorter than 4096 samples the rest of x stays zero; reading further
                // would run off the end of the channel. Dividing by 4095 below makes the window
                // symmetric, with zero weight at both ends.
                for (int64 i = 0; i < std::min<int64> (total - p, 4096); ++i)
                {
                    double m = canales[0][(size_t) (p + i)];
                    if (ch == 2)
                        m = (m + canales[1][(size_t) (p + i)]) / 2.0;
                    x[(size_t) i] = m * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / 4095.0));
                }
                const auto pot = potenciaDirecta (x);
                for (size_t i = 0; i < acc.size(); ++i)
                    acc[i] += pot[i] / 3.0;
            }
            for (size_t b = 0; b < 160; ++b)
            {
                const double lo = borde[b], hi = borde[b + 1];
                double potencia;
                // A low band can be too narrow to hold a whole bin, and its power is then
                // interpolated at its centre. At 48000 Hz band 0 runs from 4.69 to 4.85 and is
                // read at 4.77, between bins 4 and 5. Band 1 runs from 4.85 to 5.01, holds bin 5,
                // and so takes its largest bin.
                if (std::floor (hi) < std::ceil (lo))
                {
                    const double x = (lo + hi) / 2.0;
                    // Stopping at 2047 keeps i + 1 within the last bin, 2048.
                    const auto i = (size_t) juce::jlimit (0, 2047, (int) std::floor (x));
                    potencia = acc[i] + (x - (double) i) * (acc[i + 1] - acc[i]);
                }
                else
                {
                    potencia = 0.0;
                    for (auto k = (size_t) std::ceil (lo); k <= std::min<size_t> ((size_t) std::floor (hi), 2048); ++k)
                        potencia = std::max (potencia, acc[k]);
                }
                // The floor of 1e-20 keeps the logarithm finite and equals -200 dB, the value
                // mayor starts from.
                db[(size_t) f * 160 + b] = 10.0 * std::log10 (std::max (potencia, 1e-20));
                mayor = std::max (mayor, db[(size_t) f * 160 + b]);
            }
        }
        std::vector<float> salida (db.size());
        for (int64 f = 0; f < F; ++f)
            for (int64 b = 0; b < 160; ++b)
            {
                // Past either end the edge frame stands in for the missing neighbour, so frame 0
                // counts itself 0.75 and frame 1 0.25. The smoothing works on decibels and along
                // time, after mayor was taken, so a brief peak may end below 1.
                const auto v = [&] (int64 g) { return db[(size_t) (juce::jlimit<int64> (0, F - 1, g) * 160 + b)]; };
                const double x = (0.5 * v (f) + 0.25 * v (f - 1) + 0.25 * v (f + 1) - mayor + 64.0) / 64.0;
                // The loudest band gives x = 1 and one 64 dB lower gives 0; at 32 dB down x is 0.5
                // and the result 0.5^1.45 = 0.366. Negative x is caught first because pow would
                // return NaN for it.
                salida[(size_t) (f * 160 + b)] = x < 0.0 ? 0.0f : (float) std::pow (std::min (x, 1.0), 1.45);
            }
        return salida;
    }

    // Finds the band holding a frequency, from the analysis's own edges, which are compared here
    // in bins: 1000 Hz at 48000 Hz is bin 85.33. A band includes its lower edge and not its upper
    // one, so a frequency on a shared edge has one answer. Outside the range the result is -1,
    // which must not be used as an index.
    int bandaDe (double hz, double sr)
    {
        const auto bordes = espectro::bordesBandas (sr);
        const double bin = hz * 4096.0 / sr;
        for (size_t b = 0; b < 160; ++b)
            if (bin >= bordes[b] && bin < bordes[b + 1])
                return (int) b;
        return -1;
    }

    // Index of the loudest band in one frame; on a tie max_element returns the first, so the
    // lowest band wins.
    size_t bandaMayor (const std::vector<float>& v, int frame)
    {
        const auto* fila = v.data() + (size_t) frame * 160;
        return (size_t) (std::max_element (fila, fila + 160) - fila);
    }

    struct Archivos
    {
        Usuario usuario;
        juce::File archivo (const juce::String& nombre) const { return usuario.archivo (nombre); }
    };
}

TEST (Espectro, PotenciaIgualALaDftDirecta)
{
    espectro::Transformada t;
    // The fixed seed makes each run identical. Noise puts power in all bins, and the sine of 0.05
    // radians per sample adds a peak near bin 32.6, between two bins.
    juce::Random azar (7);
    std::vector<double> x ((size_t) N);
    for (size_t i = 0; i < x.size(); ++i)
    {
        x[i] = (float) (azar.nextDouble() - 0.5) + 0.3 * std::sin (0.05 * (double) i);
        t.entrada()[i] = (float) x[i];
        x[i] = t.entrada()[i];      // the reference sees exactly the float samples
    }
    std::vector<double> rapida ((size_t) espectro::casillas);
    t.calcular (rapida.data());
    const auto directa = potenciaDirecta (x);

    // The tolerance has a part tied to the strongest bin, since rounding error from a strong peak
    // also reaches weak bins, and a part relative to the bin itself. A purely relative limit would
    // be too strict for the weak ones.
    const double pico = *std::max_element (directa.begin(), directa.end());
    for (size_t k = 0; k < directa.size(); ++k)
        ASSERT_NEAR (rapida[k], directa[k], 1e-5 * pico + 1e-4 * directa[k]) << "bin " << k;
}

TEST (Espectro, IgualAlAnalisisDeReferencia)
{
    // Short fixtures: mono 16-bit shorter than one window, stereo float a few windows long, a low rate.
    struct Caso { const char* nombre; int frames; int canales; double sr; int bits; int columnas; };
    // The cases place their windows differently: 1500 samples leave each window at 0 with zero
    // padding, 20000 in 6 frames give a hop of 3333 / 3 = 1111, and 9000 give 500, raised to 1024.
    // At 8000 Hz the top edge also falls to 3800 Hz.
    const Caso casos[] = {
        { "corto", 1500, 1, 48000.0, 16, 2 },
        { "estereo", 20000, 2, 48000.0, 32, 1 },
        { "lento", 9000, 1, 8000.0, 24, 1 },
    };
    Archivos a;
    for (const auto& caso : casos)
    {
        SCOPED_TRACE (caso.nombre);
        std::vector<std::vector<float>> canales;
        for (int c = 0; c < caso.canales; ++c)
        {
            auto x = senales::ruido (caso.frames, 0.2, 11 + c);
            const auto t = senales::tono (caso.frames, 440.0 * (c + 1), 0.5, caso.sr);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += t[i] * (float) i / (float) caso.frames;     // rising, so windows differ
            canales.push_back (x);
        }
        const auto f = a.archivo (juce::String (caso.nombre) + ".wav");
        ASSERT_TRUE (senales::escribir (f, canales, caso.sr, caso.bits));

        // The reference reads the same quantised samples the file holds.
        juce::AudioFormatManager formatos;
        formatos.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> lector (formatos.createReaderFor (f));
        ASSERT_NE (lector, nullptr);
        juce::AudioBuffer<float> leido (caso.canales, caso.frames);
        lector->read (&leido, 0, caso.frames, 0, true, true);
        for (int c = 0; c < caso.canales; ++c)
            for (int i = 0; i < caso.frames; ++i)
                canales[(size_t) c][(size_t) i] = leido.getSample (c, i);

        const auto obtenido = calcularEspectro (f, caso.columnas);
        const auto esperado = espectroDeReferencia (canales, caso.sr, caso.columnas);
        ASSERT_EQ (obtenido.size(), (size_t) (6 * caso.columnas * 160));
        ASSERT_EQ (obtenido.size(), esperado.size());
        // Counts the lit values, so that two pictures dark everywhere cannot pass as a match.
        size_t encendidos = 0;
        for (size_t i = 0; i < obtenido.size(); ++i)
        {
            ASSERT_NEAR (obtenido[i], esperado[i], 2e-3) << "frame " << i / 160 << " band " << i % 160;
            encendidos += esperado[i] > 0.0f ? 1u : 0u;
        }
        EXPECT_GT (encendidos, obtenido.size() / 4);    // the fixture really lights the picture
    }
}

// A clip of a minute or more is analysed in two halves at once; the picture must be the one pass's, bit for bit,
// on both reading paths (the halves meet in the middle, where the cache of recent windows is not shared).
TEST (Espectro, DosMitadesDanLaMismaImagen)
{
    Archivos a;
    // Just past one minute. The 123 extra samples keep the length from dividing evenly into 240,
    // 246 or 1116 frames, so frame lengths differ by one sample within a picture.
    const int sr = 8000, frames = 61 * sr + 123;
    std::vector<std::vector<float>> canales;
    for (int c = 0; c < 2; ++c)
    {
        auto x = senales::ruido (frames, 0.1, 21 + c);
        const auto t = senales::tono (frames, 300.0 * (c + 1), 0.4, sr);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += t[i] * (float) ((i / 4000) % 3);    // on and off, so halves differ
        canales.push_back (x);
    }
    const auto f = a.archivo ("largo.wav");
    ASSERT_TRUE (senales::escribir (f, canales, sr, 16));

    for (const bool directa : { true, false })
    {
        SCOPED_TRACE (directa ? "lectura directa" : "lector");
        for (const int columnas : { 40, 41, 186 })
        {
            SCOPED_TRACE (columnas);
            // Each pair of calls differs in the last argument alone. The comparison is exact on
            // purpose: a tolerance could hide a window computed differently where the halves meet.
            const auto unaPasada = calcularEspectro (f, columnas, directa, false);
            const auto dosMitades = calcularEspectro (f, columnas, directa, true);
            ASSERT_EQ (unaPasada.size(), (size_t) (6 * columnas * 160));
            ASSERT_TRUE (unaPasada == dosMitades);
            EXPECT_GT (*std::max_element (unaPasada.begin(), unaPasada.end()), 0.5f);
        }
    }
}

TEST (Espectro, ClipCortoDesdeElPrincipioConCeros)
{
    Archivos a;
    const auto f = a.archivo ("corto.wav");
    // 3000 frames: a tone only in its last 500, which a window starting at frame 0 still sees.
    std::vector<float> x (3000, 0.0f);
    const auto t = senales::tono (500, 3000.0, 0.5);
    std::copy (t.begin(), t.end(), x.begin() + 2500);
    ASSERT_TRUE (senales::escribir (f, { x }));

    // 3000 samples are fewer than the 4096 of a window, so all 18 frames use the window starting
    // at 0 and must repeat frame 0, which is what i % 160 points to.
    const auto v = calcularEspectro (f, 3);
    ASSERT_EQ (v.size(), (size_t) (18 * 160));
    for (size_t i = 160; i < v.size(); ++i)
        ASSERT_FLOAT_EQ (v[i], v[i % 160]) << "frame " << i / 160;
    EXPECT_EQ ((int) bandaMayor (v, 0), bandaDe (3000.0, 48000.0));
}

TEST (Espectro, SilencioEsTodoCero)
{
    Archivos a;
    struct Caso { int frames; int canales; };
    // Values are relative to the loudest band, so a flat spectrum comes out as all 1, as the
    // two-sample clip further down shows. Silence has no loudest band worth the name and must give
    // 0, both below one window's length and well above it.
    for (const auto caso : { Caso { 100, 1 }, Caso { 48000, 2 } })
    {
        const auto f = a.archivo ("silencio.wav");
        escribirWav (f, caso.frames, 48000.0, caso.canales);
        const auto v = calcularEspectro (f, 4);
        ASSERT_EQ (v.size(), (size_t) (24 * 160));
        EXPECT_TRUE (std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; })) << caso.frames;
    }
}

TEST (Espectro, TerceraPistaNoCuenta)
{
    // Only the first two channels make the mono mix: noise on the third leaves the picture dark.
    Archivos a;
    const auto f = a.archivo ("tres.wav");
    std::vector<float> cero (9000, 0.0f);
    ASSERT_TRUE (senales::escribir (f, { cero, cero, senales::ruido (9000, 0.5, 3) }));
    const auto v = calcularEspectro (f, 1);
    ASSERT_EQ (v.size(), (size_t) (6 * 160));
    EXPECT_TRUE (std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; }));
}

TEST (Espectro, IlegibleVacioYCeroSegundos)
{
    Archivos a;
    // Begins with the letters RIFF, so a look at the first four bytes is not enough to turn it
    // down.
    const auto texto = a.usuario.crear ("no es audio.wav", "RIFF esto no es un wav");
    const auto vacio = a.usuario.crear ("vacio.wav", "");
    const auto sinFrames = a.archivo ("sin frames.wav");
    escribirWav (sinFrames, 0);
    const auto bueno = a.archivo ("bueno.wav");
    escribirWav (bueno, 4800);

    // Broken text, an empty file, a missing file and a folder must end alike: an empty picture and
    // a duration of 0.
    for (const auto& f : { texto, vacio, a.archivo ("falta.wav"), a.usuario.raiz })
    {
        SCOPED_TRACE (f.getFullPathName());
        EXPECT_TRUE (calcularEspectro (f, espectro::columnasPanel).empty());
        EXPECT_EQ (duracionArchivo (f), 0.0);
    }
    // A file without frames and a column count of 0 or less give an empty picture too. One column
    // is the smallest real one, 6 * 160 = 960 values.
    EXPECT_TRUE (calcularEspectro (sinFrames, 10).empty());
    EXPECT_TRUE (calcularEspectro (bueno, 0).empty());
    EXPECT_TRUE (calcularEspectro (bueno, -3).empty());
    EXPECT_EQ (calcularEspectro (bueno, 1).size(), (size_t) 960);
    EXPECT_DOUBLE_EQ (duracionArchivo (bueno), 0.1);
}

TEST (Espectro, TonoEnSuBanda)
{
    struct Caso { double hz; double sr; };
    // Each clip lasts one second at its own rate. The tones fall on bins 85.33, 23.22, 512 and
    // 38.4, so three of the four lie between bins, where the power spreads over neighbours.
    const Caso casos[] = { { 1000.0, 48000.0 }, { 250.0, 44100.0 }, { 6000.0, 48000.0 }, { 150.0, 16000.0 } };
    Archivos a;
    for (const auto caso : casos)
    {
        SCOPED_TRACE (caso.hz);
        const auto f = a.archivo ("tono.wav");
        ASSERT_TRUE (senales::escribir (f, { senales::tono ((int) caso.sr, caso.hz, 0.5, caso.sr) }, caso.sr));
        const auto v = calcularEspectro (f, 2);
        ASSERT_EQ (v.size(), (size_t) (12 * 160));
        const int banda = bandaDe (caso.hz, caso.sr);
        ASSERT_GE (banda, 0);
        for (int frame : { 2, 6, 9 })
        {
            EXPECT_EQ ((int) bandaMayor (v, frame), banda) << "frame " << frame;
            EXPECT_NEAR (v[(size_t) frame * 160 + (size_t) banda], 1.0f, 0.02f);
        }
        // Bands far from the tone lie more than 64 dB down.
        const int lejos = banda > 80 ? banda - 60 : banda + 60;
        // Sixty bands are a factor of about 7 in frequency at 48000 Hz. Choosing the side by band
        // 80 keeps the index within 0 to 159: band 87 looks at 27, band 32 at 92.
        EXPECT_EQ (v[6 * 160 + (size_t) lejos], 0.0f);
    }
}

TEST (Espectro, SesentaYCuatroDecibeliosBajoLaBandaMayor)
{
    // The same tone loud, then 32 dB down, then 70 dB down: 0.5^1.45 in the middle third, 0 in the last.
    const int tercio = 32000;
    auto x = senales::tono (3 * tercio, 1000.0, 0.8);
    // Decibels over 20 give an amplitude factor: -32 dB is 0.025 and -70 dB is 0.00032.
    for (size_t i = (size_t) tercio; i < x.size(); ++i)
        x[i] *= (float) std::pow (10.0, (i < 2u * (size_t) tercio ? -32.0 : -70.0) / 20.0);
    Archivos a;
    const auto f = a.archivo ("escalones.wav");
    ASSERT_TRUE (senales::escribir (f, { x }));

    const auto v = calcularEspectro (f, 3);   // 18 frames of 5333 samples: 6 per third
    ASSERT_EQ (v.size(), (size_t) (18 * 160));
    const auto banda = (size_t) bandaDe (1000.0, 48000.0);
    // Frames 2, 9 and 15 are far enough inside their thirds that neither their windows nor the
    // neighbours used for smoothing cross a step. Frame 9 is centred at 50666 and, with a hop of
    // 1777, reads 46841 to 54491, inside 32000 to 64000.
    EXPECT_NEAR (v[2 * 160 + banda], 1.0f, 0.01f);
    EXPECT_NEAR (v[9 * 160 + banda], std::pow (0.5f, 1.45f), 0.01f);
    EXPECT_EQ (v[15 * 160 + banda], 0.0f);
    EXPECT_EQ (*std::max_element (v.begin(), v.end()), v[2 * 160 + banda]);
}

TEST (Espectro, MuestrasNoFinitasNoSalenDelRango)
{
    Archivos a;
    const auto f = a.archivo ("raro.wav");
    auto x = senales::ruido (12000, 0.3, 5);
    // Each DFT bin sums all samples of its window, so one infinite or NaN sample spoils every bin
    // of the windows that contain it.
    x[3000] = std::numeric_limits<float>::infinity();
    x[7000] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE (senales::escribir (f, { x }));
    const auto v = calcularEspectro (f, 2);
    ASSERT_EQ (v.size(), (size_t) (12 * 160));
    // Comparisons with NaN are false, so this range check also fails if a NaN gets through.
    EXPECT_TRUE (std::all_of (v.begin(), v.end(), [] (float e) { return e >= 0.0f && e <= 1.0f; }));
}

TEST (Espectro, ResultadoLlegaSoloSiVivo)
{
    Archivos a;
    const auto f = a.archivo ("clip.wav");
    ASSERT_TRUE (senales::escribir (f, { senales::tono (24000, 500.0, 0.5) }));

    // Held by shared_ptr so that the flag can outlast either side; storing false tells the reading
    // that its answer is no longer wanted.
    auto vivo = std::make_shared<std::atomic<bool>> (true);
    int llegadas = 0;
    bool enHiloDeMensajes = false;
    std::vector<float> recibido;
    double duracion = -1.0;
    leerEnSegundoPlano (f, espectro::columnasPanel, vivo, [&] (std::vector<float> v, double d)
    {
        ++llegadas;
        enHiloDeMensajes = juce::MessageManager::getInstance()->isThisTheMessageThread();
        recibido = std::move (v);
        duracion = d;
    });
    ASSERT_TRUE (esperarHasta ([&] { return llegadas > 0; }, 10000));
    EXPECT_TRUE (enHiloDeMensajes);
    // 1116 frames are 6 for each of 186 columns, and 24000 samples at 48000 Hz last 0.5 s.
    EXPECT_EQ (recibido.size(), (size_t) (1116 * 160));
    EXPECT_DOUBLE_EQ (duracion, 0.5);

    // Cleared before the result is posted back: it is dropped. A second, live reading started after it
    // shows when the first one has had every chance to arrive.
    auto muerto = std::make_shared<std::atomic<bool>> (true);
    int tardias = 0;
    leerEnSegundoPlano (f, espectro::columnasPanel, muerto, [&] (std::vector<float>, double) { ++tardias; });
    muerto->store (false);
    // Back to zero before the next reading starts, or the wait below would end at once on the
    // earlier arrival.
    llegadas = 0;
    leerEnSegundoPlano (f, espectro::columnasPanel, vivo, [&] (std::vector<float>, double) { ++llegadas; });
    ASSERT_TRUE (esperarHasta ([&] { return llegadas > 0; }, 10000));
    // The condition never holds, so this simply waits out 300 ms, giving a late answer time to
    // show itself.
    esperarHasta ([] { return false; }, 300);
    EXPECT_EQ (tardias, 0);

    // Unreadable: the task still answers, with no picture and 0 s.
    llegadas = 0;
    leerEnSegundoPlano (a.archivo ("falta.wav"), espectro::columnasPanel, vivo, [&] (std::vector<float> v, double d)
    {
        ++llegadas;
        recibido = std::move (v);
        duracion = d;
    });
    ASSERT_TRUE (esperarHasta ([&] { return llegadas > 0; }, 10000));
    // Both variables still held the first reading's picture and its 0.5 s, so these values can
    // only come from the failed reading's own callback.
    EXPECT_TRUE (recibido.empty());
    EXPECT_EQ (duracion, 0.0);
}

TEST (Espectro, VariosAnalisisALaVez)
{
    // Clip and result may be read at once: concurrent analyses share the FFTW plan and give what one alone gives.
    Archivos a;
    const auto f = a.archivo ("clip.wav");
    ASSERT_TRUE (senales::escribir (f, { senales::ruido (60000, 0.3, 8) }));
    const auto solo = calcularEspectro (f, 20);
    std::vector<std::vector<float>> resultados (4);
    std::vector<std::thread> hilos;
    // Each thread writes to its own element, and resultados is not resized while the references
    // are in use, so no lock is needed; the joins come before the results are read.
    for (auto& r : resultados)
        hilos.emplace_back ([&r, &f] { r = calcularEspectro (f, 20); });
    for (auto& h : hilos)
        h.join();
    for (const auto& r : resultados)
        EXPECT_EQ (r, solo);
}

TEST (Espectro, MismosDatosEnOtrosFormatos)
{
    // The standard formats give the same picture for the same 16-bit samples.
    Archivos a;
    const auto x = senales::ruido (30000, 0.4, 21);
    const auto wav = a.archivo ("clip.wav");
    ASSERT_TRUE (senales::escribir (wav, { x, x }, 44100.0, 16));
    const auto referencia = calcularEspectro (wav, 5);
    ASSERT_EQ (referencia.size(), (size_t) (30 * 160));

    juce::AudioBuffer<float> buffer (2, (int) x.size());
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < x.size(); ++i)
            buffer.setSample (c, (int) i, x[i]);
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    for (juce::AudioFormat* formato : { static_cast<juce::AudioFormat*> (&flac), static_cast<juce::AudioFormat*> (&aiff) })
    {
        SCOPED_TRACE (formato->getFormatName());
        // Each format gets its own file name. A FileOutputStream opened on an existing file
        // continues at its end, so a shared name would append one format to the other.
        const auto f = a.archivo ("clip" + formato->getFileExtensions()[0]);
        {
            // The writer owns the stream and completes the file when it is destroyed, so the inner
            // block must close before the analysis opens it.
            std::unique_ptr<juce::AudioFormatWriter> w (formato->createWriterFor (new juce::FileOutputStream (f), 44100.0, 2, 16, {}, 0));
            ASSERT_NE (w, nullptr);
            w->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }
        const auto v = calcularEspectro (f, 5);
        ASSERT_EQ (v.size(), referencia.size());
        for (size_t i = 0; i < v.size(); ++i)
            ASSERT_NEAR (v[i], referencia[i], 1e-4f) << i;
        EXPECT_NEAR (duracionArchivo (f), 30000.0 / 44100.0, 1e-9);
    }
}

TEST (Espectro, ClipDeUnaYDosMuestras)
{
    // One sample falls on the window's zero at frame 0: nothing is heard, all dark. Two samples: the
    // second is an impulse with a flat spectrum, so every band is the loudest and the picture is all 1.
    Archivos a;
    const auto uno = a.archivo ("uno.wav");
    const auto dos = a.archivo ("dos.wav");
    ASSERT_TRUE (senales::escribir (uno, { { 0.5f } }));
    ASSERT_TRUE (senales::escribir (dos, { { 0.0f, 0.5f } }));
    const auto v1 = calcularEspectro (uno, 1);
    // With the reference's window the second sample has a weight of about 5.9e-7, and 0.5 times
    // that gives a power near 8.7e-14. That is tiny but still above the 1e-20 floor, so it counts
    // as sound.
    const auto v2 = calcularEspectro (dos, 1);
    ASSERT_EQ (v1.size(), (size_t) 960);
    ASSERT_EQ (v2.size(), (size_t) 960);
    EXPECT_TRUE (std::all_of (v1.begin(), v1.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (v2.begin(), v2.end(), [] (float x) { return std::abs (x - 1.0f) < 1e-5f; }));
    EXPECT_NEAR (duracionArchivo (dos), 2.0 / 48000.0, 1e-12);
}
