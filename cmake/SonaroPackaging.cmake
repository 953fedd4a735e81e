# Two Debian packages from one build (scripts/package): "sonaro", the program with its tools, help, desktop
# entry, icons, metainfo and manual pages; and "trovamesh-server", the community service with its settings
# file, systemd unit and system user. Library dependencies come from dpkg-shlibdeps; the version is the
# project's.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Sonaro developers <sonaro@sonaro.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The settings file and the unit live outside /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL sonaro trovamesh-server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://sonaro.org/)

set(CPACK_DEBIAN_SONARO_PACKAGE_NAME sonaro)
set(CPACK_DEBIAN_SONARO_PACKAGE_SECTION sound)
# What the program loads at run time and dpkg-shlibdeps cannot see: Qt's X11 platform and SQLite plugins,
# Qt's Spanish texts for its own dialogs, the program's font, and aubio, which the tempo analysis opens.
set(CPACK_DEBIAN_SONARO_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6svg6, qt6-translations-l10n, fonts-dejavu-core, libaubio5")
set(CPACK_COMPONENT_SONARO_DESCRIPTION "two-deck DJ program
Sonaro is a two-deck DJ program with a Spanish interface. Each deck has its own
playlist, transport, pitch, volume and mute; between the decks sit a
crossfader, a master volume and AutoMix, an automatic crossfade. Four effects
and three visual displays per deck and a ten-band equaliser shape the sound.
.
It reads ID3v1, ID3v2, Ogg and FLAC tags, keeps M3U and PLS playlists, finds
each song's tempo and loudness, key-locks and syncs the decks, plays audio CDs
and rips them to MP3 or FLAC with a log of checksums, saves songs as WAV,
answers MIDI controllers and media keys, and is a client of the Trovamesh
music-sharing community. The tools sonaro-engine, sonaro-cd and sonaro-share do
the same from the command line.")

set(CPACK_DEBIAN_TROVAMESH-SERVER_PACKAGE_NAME trovamesh-server)
set(CPACK_DEBIAN_TROVAMESH-SERVER_PACKAGE_SECTION net)
# adduser makes the system user; the SQLite driver is a Qt plugin. PostgreSQL is for bigger communities.
set(CPACK_DEBIAN_TROVAMESH-SERVER_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite")
set(CPACK_DEBIAN_TROVAMESH-SERVER_PACKAGE_SUGGESTS "libqt6sql6-psql, postgresql")
set(CPACK_COMPONENT_TROVAMESH-SERVER_DESCRIPTION "community service for Sonaro
trovamesh-server is the Trovamesh music-sharing service that Sonaro's
Trovamesh page talks to: registration, login and logout, the members' lists of
shared files, the search and the banner, over HTTP, with an anonymous FTP
probe.
.
This package runs it as a systemd service under its own system user, with the
settings in /etc/trovamesh/trovamesh.conf and the SQLite database in
/var/lib/trovamesh. It can also keep its data in PostgreSQL.")

# Maintainer scripts and the conffiles list, with the copyright and changelog every package carries.
foreach(component sonaro trovamesh-server)
    set(doc ${CMAKE_BINARY_DIR}/debian-doc/${component})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${doc}/changelog @ONLY)
    execute_process(COMMAND gzip -9nf ${doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${doc}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component} COMPONENT ${component})
endforeach()
set(CPACK_DEBIAN_TROVAMESH-SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/trovamesh-server/conffiles
    ${CMAKE_CURRENT_LIST_DIR}/debian/trovamesh-server/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/trovamesh-server/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/trovamesh-server/postrm)

include(CPack)
