# The Debian package: `cpack -G DEB` in the build folder (scripts/paquete does it) gives
# velora-voice-studio_<version>_<arch>.deb with everything `cmake --install` puts under /usr.

# The documents Debian asks of every package, compressed as its policy wants (gzip -9, no timestamp).
# The man page and the changelog's latest entry take the project's version from here, its only source.
set(VELORA_DOCUMENTOS ${CMAKE_BINARY_DIR}/paquete_debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${VELORA_DOCUMENTOS}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velora-voice-studio.1.in ${VELORA_DOCUMENTOS}/velora-voice-studio.1 @ONLY)
add_custom_command(
    OUTPUT ${VELORA_DOCUMENTOS}/changelog.gz ${VELORA_DOCUMENTOS}/velora-voice-studio.1.gz
    COMMAND sh -c "gzip -9nc '${VELORA_DOCUMENTOS}/changelog' > '${VELORA_DOCUMENTOS}/changelog.gz'"
    COMMAND sh -c "gzip -9nc '${VELORA_DOCUMENTOS}/velora-voice-studio.1' > '${VELORA_DOCUMENTOS}/velora-voice-studio.1.gz'"
    DEPENDS ${VELORA_DOCUMENTOS}/changelog ${VELORA_DOCUMENTOS}/velora-voice-studio.1
    VERBATIM)
add_custom_target(velora_documentos ALL DEPENDS ${VELORA_DOCUMENTOS}/changelog.gz ${VELORA_DOCUMENTOS}/velora-voice-studio.1.gz)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${VELORA_DOCUMENTOS}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velora-voice-studio)
install(FILES ${VELORA_DOCUMENTOS}/velora-voice-studio.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The package's one lintian override, installed only into the package (a stripped install): the learned
# cleaners' models (about 5 MB, half the package) lie beside the engine that reads them, in its package folder,
# instead of in a separate architecture-independent package of their own.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(INSTALL \"${CMAKE_CURRENT_LIST_DIR}/lintian-overrides\"
             DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\"
             RENAME velora-voice-studio PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velora-voice-studio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velora Voice Studio developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "studio voice for whole audio and video clips, offline")
set(CPACK_PACKAGE_DESCRIPTION "Velora Voice Studio improves recorded speech in whole clips, entirely on
this computer and without any network. Dropped files are enhanced one after
another and each result is written beside its clip; DaVinci Resolve can hand
it a clip as an External Audio Process and get the enhanced version back.
.
The package includes the reference enhancement engine (classical noise
suppression, the learned cleaners v1 and v2 with their models, and a studio
chain, all run with numpy and scipy) in /usr/share/Velora Voz/Estudio.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velora Voice Studio developers <velora-voice-studio@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries the executable links (FFTW, X11, ALSA, the codecs...) come from dpkg-shlibdeps; these
# are what it loads or runs by other means: the engine's interpreter and modules, ffmpeg for containers, JACK (opened at run time),
# and the interface font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3, python3-numpy, python3-scipy, python3-soundfile, ffmpeg, libjack-jackd2-0 | libjack0, fonts-inter")
# The desktop's file chooser and the file browser's reveal work without them, less well.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
