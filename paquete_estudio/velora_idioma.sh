# Sourced by the shell scripts: the language of their messages, by the same rule as the app's interface.
# VELORA_VOZ_IDIOMA decides when it starts with "es" or "en" (blanks and case ignored); otherwise the
# environment in gettext order (the first entry of LANGUAGE, then LC_ALL, LC_MESSAGES, LANG, the first
# one set): Spanish when it starts with "es", English in every other case.

velora_en_espanol() {
    _velora_pedido=$(printf '%s' "${VELORA_VOZ_IDIOMA:-}" | tr -d ' \t' | tr 'A-Z' 'a-z')
    case $_velora_pedido in
        es*) return 0 ;;
        en*) return 1 ;;
    esac
    _velora_sistema=$(printf '%s' "${LANGUAGE:-}" | cut -d: -f1 | tr -d ' \t')
    [ -n "$_velora_sistema" ] || _velora_sistema=$(printf '%s' "${LC_ALL:-}" | tr -d ' \t')
    [ -n "$_velora_sistema" ] || _velora_sistema=$(printf '%s' "${LC_MESSAGES:-}" | tr -d ' \t')
    [ -n "$_velora_sistema" ] || _velora_sistema=$(printf '%s' "${LANG:-}" | tr -d ' \t')
    case $(printf '%s' "$_velora_sistema" | tr 'A-Z' 'a-z') in
        es*) return 0 ;;
        *) return 1 ;;
    esac
}

# velora_texto "Spanish" "English": prints the one for the decided language (decided once per script).
velora_texto() {
    if [ -z "${_velora_espanol:-}" ]; then
        if velora_en_espanol; then _velora_espanol=si; else _velora_espanol=no; fi
    fi
    if [ "$_velora_espanol" = si ]; then
        printf '%s\n' "$1"
    else
        printf '%s\n' "$2"
    fi
}
