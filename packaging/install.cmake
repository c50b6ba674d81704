# What `cmake --install` puts under its prefix, and the Debian package `cpack -G DEB` makes of it:
#   bin/tarnwick                                   the program
#   share/tarnwick/                                its data (models, images, sounds, fonts, maps, icons)
#   share/applications/tarnwick.desktop            the menu entry
#   share/icons/hicolor/<size>x<size>/apps/tarnwick.png
#   share/metainfo/net.tarnwick.tarnwick.metainfo.xml
#   share/doc/tarnwick/                            the licences: the project's and the fonts'
# The program finds its data at ../share/tarnwick from its own folder, so the folders are fixed here
# (not the configurable GNU ones) and an install can be moved as a whole.
set(TW_RELEASE_DATE 2027-01-03)
# As the window shows them (WINDOW_ICON_SIZES in src/platform/window.h).
set(TW_ICON_SIZES 48 64 128 256)

install(TARGETS tarnwick RUNTIME DESTINATION bin)
install(DIRECTORY ${TW_GAME_DIR}/kv6 ${TW_GAME_DIR}/png ${TW_GAME_DIR}/wav ${TW_GAME_DIR}/fonts
        ${TW_GAME_DIR}/maps ${TW_GAME_DIR}/icons DESTINATION share/tarnwick)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarnwick.desktop DESTINATION share/applications)
foreach(size ${TW_ICON_SIZES})
  install(FILES ${TW_GAME_DIR}/icons/tarnwick-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME tarnwick.png)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/tarnwick.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/net.tarnwick.tarnwick.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/net.tarnwick.tarnwick.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md ${TW_GAME_DIR}/licences/fonts-proggy.copyright
        ${TW_GAME_DIR}/licences/fonts-dejavu-core.copyright DESTINATION share/doc/tarnwick)

# The Debian package: its dependencies are those of the libraries the program links (dpkg-shlibdeps),
# and xdg-utils, which opens the pages the player asks for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multiplayer voxel first-person shooter")
set(CPACK_PACKAGE_DESCRIPTION "A desktop client for a multiplayer voxel first-person shooter: find a server in\n\
the built-in browser, join it, and dig, build and fight over a world of blocks.")
set(CPACK_PACKAGE_CONTACT "The Tarnwick developers <developers@tarnwick.net>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarnwick.net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS xdg-utils)
include(CPack)
