// RNNoise over raw 48 kHz mono float32 samples: node limpiar.mjs IN.f32 OUT.f32
// Frames of 480 samples in the 16-bit range the library expects; the tail is padded
// with zeros and the output keeps the input's length (the library's own delay stays in).
import fs from 'fs';
import RNNoise from '@echogarden/rnnoise-wasm';

const [entrada, salida] = process.argv.slice(2);
const m = await RNNoise();
const x = new Float32Array(fs.readFileSync(entrada).buffer.slice(0));
const trama = m._rnnoise_get_frame_size();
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
