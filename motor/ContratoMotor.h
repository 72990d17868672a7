#pragma once

// What this application requires of the enhancement engine: an outside program (an interpreter, the script
// "velora_estudio.py" and its models in the engine package folder, see ajustes/Instalacion.h). Nothing here is
// code; it is the one place that says what the engine must accept and produce. Trabajo runs it,
// Protocolo reads it, Mensajes turns its failures into words.
//
// Invocation (one argument per element, no shell):
//   /usr/bin/nice -n 10 <interpreter> -I <script> <clip> --modo estudio|natural
//       [--salida <result>]        absent when the result overwrites the clip itself
//       [--limpiador v1|v2]        absent for the fast cleaner ("rapido")
//       [--pistas <folder>]        deliver separate stems into that folder
//   or a remix of stems already delivered:
//   /usr/bin/nice -n 10 <interpreter> -I <script> <result> --mezclar <folder> --intensidad <0.0-100.0> --fondo <0.0-100.0>
//   (numbers with one decimal: 100.0, 37.5, 0.0)
//   Both may end with, each only when the script names it:
//       [--sonoridad -16|-14|-23|-24|mantener]   loudness target (LUFS) with a -1 dBTP true-peak ceiling
//       [--nucleos N]              how many cores the engine may use (N >= 1)
//
// Environment: OMP_NUM_THREADS=4, VECLIB_MAXIMUM_THREADS=4, MKL_NUM_THREADS=4,
//   PYTORCH_MPS_HIGH_WATERMARK_RATIO=0.0, PYTHONDONTWRITEBYTECODE=1, and VELORA_ESTUDIO_MODELOS naming the
//   models folder (the package's "modelos" unless the variable was already set and non-empty).
//
// Output: text lines on standard output or standard error (merged), each ended by a line feed:
//   PROGRESO <fraction 0..1 of the whole clip>
//   ETAPA <Spanish stage text>
//   PISTAS ok          once the stems and "pistas.json" are in the stems folder
//   ERROR <text>       the last one of a run is classified for the user's message
//   INFORME <json>     what was measured on the clip and the result (motor/Informe.h); after the result is
//                      in place, before LISTO; shown only when it validates as a whole
//   LISTO              the result is complete: the only sign of success; the exit status is never read
//   Anything else is ignored. A line with no line feed at the end of the output is ignored too.
//
// Results: a result keeps the clip's sample rate, channel count and length (within 0.5 %, at least 64 frames,
//   for a decoder's padding) and holds only finite samples; anything else is not delivered, whatever the
//   engine printed (FormatoResultado.h, motivoInservible / comprobarResultado). The batch hands the engine
//   a read-only copy of the clip in its work folder, never the clip's own path; the main window a read-only
//   copy in the engine's folder beside the clip (archivos/CarpetaMotor.h), or, for a clip whose copy would
//   cost more disk than its result (a video on a disk that cannot share blocks), the clip's own path, checked
//   unchanged afterwards. The main window always names the result (--salida) inside that folder.
//
// Files: a clip run writes the result to --salida, or over the clip when it is absent; it may keep a partial
//   result at "<result>.velora-tmp", which is deleted after a cancel. With --pistas it writes "pistas.json" and
//   the stem files into that folder. A remix writes the blend of the folder's stems to the result path.
//
// Capabilities, read from the script text: "--limpiador" (accepts a cleaner), "--pistas" (delivers stems),
//   "def decodificar" (reads compressed audio and video), "--sonoridad" (loudness target), "--nucleos" (core
//   count), "--servir" (one process serves many jobs). Cleaner models beside the script in "modelos":
//   "denoiser.safetensors" (v1), "reuse_la.onnx" (v2).
//
// Cancellation: the engine and everything in its process group are killed without warning (SIGKILL). The engine
//   is also killed if the application dies. At most one clip engine runs per user at a time; remixes are exempt.
