# Installing and packaging. `cmake --install` puts the programs in bin/
# (wadpack's picture plugin in libexec/wadpack/ and the shell's sound plugin in
# libexec/wadshell/: they are no libraries for the linker's path), their man pages, gzipped, in share/man/, the browser
# player's page that `wadpack web` fills in in share/wadshell/, and the
# documents, the copyright file, the changelog and the demo (its archive, its
# sources and its web page, an example to play and take apart) in
# share/doc/wadshell/;
# `cpack -G DEB` makes a Debian package of the same files, with dependencies
# read off the programs by dpkg-shlibdeps (from dpkg-dev), that lintian
# accepts (tests/install/test_lintian.py).
include(GNUInstallDirs)

install(TARGETS wadshell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS wadshell_sound LIBRARY DESTINATION ${WADSHELL_SOUND_DIR})
set(WADSHELL_MAN_PAGES wadshell.1)
if(TARGET wadpack)
  install(TARGETS wadpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS wadpack_png LIBRARY DESTINATION ${WADPACK_PLUGIN_DIR})
  list(APPEND WADSHELL_MAN_PAGES wadpack.1 wadpack-manifest.5)
endif()

# The pages carry the version of project(), filled in here, and are
# installed gzipped as Debian wants them (-n: no name or time inside, so the
# same page gives the same bytes).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(compressed_pages "")
foreach(page ${WADSHELL_MAN_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX REPLACE ".*\\." "" section ${page})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${GZIP_EXECUTABLE} -9nkf ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND compressed_pages ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The Debian changelog of this native package and the machine-readable
# copyright file, which the package's documents folder must hold.
set(WADSHELL_MAINTAINER "The wadshell authors <maintainers@users.noreply.c-seed-a8e83e07.example>")
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(compressed_documents ALL
  DEPENDS ${compressed_pages} ${CMAKE_BINARY_DIR}/debian/changelog.gz)

# The demo as built, beside the sources it is built from (its run script
# belongs to the build tree and stays behind).
if(TARGET demo_archive)
  set(WADSHELL_DEMO_DIR ${CMAKE_INSTALL_DOCDIR}/demo)
  install(FILES ${CMAKE_BINARY_DIR}/demo/ZOK_P1.WAD DESTINATION ${WADSHELL_DEMO_DIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${WADSHELL_DEMO_DIR}
          PATTERN run.sh EXCLUDE)
endif()

# The browser player's page, where an installed wadpack looks for it (see
# tools/CMakeLists.txt), and the demo's page beside the demo.
if(TARGET player_page)
  install(FILES ${WADSHELL_PLAYER_PAGE} DESTINATION ${WADSHELL_PLAYER_DIR}
          RENAME wadshell-player.html.in)
  install(FILES ${CMAKE_BINARY_DIR}/demo/wadshell-demo.html DESTINATION ${WADSHELL_DEMO_DIR})
endif()

install(FILES README.md CHANGELOG.md docs/authoring.md cmake/debian/copyright
              ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wadshell)
set(CPACK_PACKAGE_VENDOR "The wadshell authors")
set(CPACK_PACKAGE_CONTACT "${WADSHELL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen text-mode presentation shell driven by one archive")
# Debian wants the long description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "wadshell plays one archive, ZOK_P1.WAD in the current directory, on an"
  "80 x 25 terminal: PC text-mode screen images, text documents in a scrolling"
  "viewer, files to hand out and a key table that binds keys to commands."
  "wadpack, the authoring tool, builds such archives from a TOML manifest and"
  "takes them apart again. A demo archive and its sources come along.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The compiler's notes (.comment) go too, as Debian's own packaging strips them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian/strip_notes.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
