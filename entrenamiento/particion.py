"""The held-out split: whole speakers and whole noise sources of the training packages that
training never sees. Every design decision is made on them (``validacion.py`` builds the cases).

Speakers are chosen so that both sexes (read from the median pitch) and several languages are
held out: a Czech and a Dutch fillets voice, three klettres languages, two megaglest units.
Noise sources: whole real recordings (music tracks, ambiences, effect families) of each package.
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
    'megaglest-ambiente-jungle',
    'megaglest-ambiente-winter',
    'megaglest-agua',
    'megaglest-efecto-hit',
    'freedroid-bullets',
)

# Synthetic noise families and the seeds' range kept for validation (training draws from others).
SEMILLA_VALIDACION = 1_000_003


def hablante_de_validacion(nombre):
    return nombre in HABLANTES_VALIDACION


def ruido_de_validacion(nombre):
    return nombre in RUIDOS_VALIDACION


def hablantes(indice, validacion):
    return sorted(h for h in indice['hablantes'] if hablante_de_validacion(h) == validacion)


def ruidos(indice, validacion):
    return sorted(r for r in indice['ruidos'] if ruido_de_validacion(r) == validacion)
