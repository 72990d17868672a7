"""The held-out split: whole speakers and whole noise sources of the training packages that
training never sees. Every design decision is made on them (``validacion.py`` builds the cases).

Speakers are chosen so that both sexes (read from the median pitch) and several languages are
held out: a Czech and a Dutch fillets voice, three klettres languages, two megaglest units.
Noise: whole categories of real sound that training never hears in any recording (every water-,
rain- and bubble-like, every wind, every fire-like and every machine- or engine-like sound of the
packages: training meets them only through the procedural textures of ``mezclas``), and, of the
categories training does use, whole recordings (music tracks, an ambience, effect families).
Babble is made from the same side's speakers, so the validation's crowds are unseen voices.
"""

HABLANTES_VALIDACION = (
    'fillets-cs-m',                 # Czech dialogue, the small fish
    'fillets-nl-v',                 # Dutch dialogue, the big fish
    'klettres-fr',                  # French letters and syllables
    'klettres-ru',                  # Russian
    'klettres-pt_BR',               # Brazilian Portuguese
    'megaglest-persian-princess',   # unit voices
    'megaglest-norsemen-swordman',
)

RUIDOS_VALIDACION = (
    'fillets-musica-menu',
    'fillets-musica-kufrik',
    'freedroid-musica-Bleostrada',
    'freedroid-musica-TechBattle',
    'megaglest-ambiente-mediterran',
    'megaglest-efecto-hit',
    'freedroid-bullets',
)

CATEGORIAS_VALIDACION = ('agua', 'viento', 'fuego', 'maquina')

# Synthetic noise families and the seeds' range kept for validation (training draws from others).
SEMILLA_VALIDACION = 1_000_003


def hablante_de_validacion(nombre):
    return nombre in HABLANTES_VALIDACION


def ruido_de_validacion(nombre):
    import corpus
    return nombre in RUIDOS_VALIDACION or corpus.categoria(nombre) in CATEGORIAS_VALIDACION


def hablantes(indice, validacion):
    return sorted(h for h in indice['hablantes'] if hablante_de_validacion(h) == validacion)


def ruidos(indice, validacion):
    return sorted(r for r in indice['ruidos'] if ruido_de_validacion(r) == validacion)
