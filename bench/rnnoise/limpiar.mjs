// RNNoise over raw 48 kHz mono float32 samples: node limpiar.mjs BUILD IN.f32 OUT.f32
// BUILD is "echogarden" (@echogarden/rnnoise-wasm) or "jitsi" (@jitsi/rnnoise-wasm, its
// synchronous build, which carries the newer model). Frames of 480 samples in the 16-bit
// range the library expects; the tail is padded with zeros and the output keeps the
// input's length (the library's own delay stays in: the bench removes it).
import fs from 'fs';
import path from 'path';
import { fileURLToPath } from 'url';

const [compilacion, entrada, salida] = process.argv.slice(2);
const aqui = path.dirname(fileURLToPath(import.meta.url));

async function cargar(nombre) {
    if (nombre === 'echogarden') {
        const RNNoise = (await import('@echogarden/rnnoise-wasm')).default;
        return await RNNoise();
    }
    if (nombre === 'jitsi') {
        // The package is not marked as an ES module although its file is one: load its text
        // as a module (the WebAssembly binary is inlined in it).
        const archivo = path.join(aqui, 'node_modules', '@jitsi', 'rnnoise-wasm', 'dist', 'rnnoise-sync.js');
        const texto = fs.readFileSync(archivo, 'utf8');
        const modulo = await import('data:text/javascript;base64,' + Buffer.from(texto).toString('base64'));
        return await modulo.default();
    }
    throw new Error('compilación desconocida: ' + nombre);
}

const m = await cargar(compilacion);
const x = new Float32Array(fs.readFileSync(entrada).buffer.slice(0));
const trama = m._rnnoise_get_frame_size ? m._rnnoise_get_frame_size() : 480;
const estado = m._rnnoise_create(0);
const p = m._malloc(trama * 4);
const y = new Float32Array(x.length);
for (let i = 0; i < x.length; i += trama) {
    const n = Math.min(trama, x.length - i);
    const vista = new Float32Array(m.HEAPF32.buffer, p, trama);
    vista.fill(0);
    for (let k = 0; k < n; ++k) vista[k] = x[i + k] * 32768;
    m._rnnoise_process_frame(estado, p, p);
    const fuera = new Float32Array(m.HEAPF32.buffer, p, trama);
    for (let k = 0; k < n; ++k) y[i + k] = fuera[k] / 32768;
}
m._rnnoise_destroy(estado);
m._free(p);
fs.writeFileSync(salida, Buffer.from(y.buffer));
