# Installing and packaging. `cmake --install` puts the player and the tools in
# bin/, the player's data (the console's skin) and the demo game in
# share/brennac/, the licence texts in share/doc/brennac/, and the player's
# desktop entry, icon and AppStream metadata in share/applications,
# share/icons/hicolor and share/metainfo. Every destination is relative to the
# prefix and the player finds its data from where it runs, so the tree may be
# installed, or unpacked, under any prefix. CPack makes a Debian package of it
# (`make package`).
include(GNUInstallDirs)

# The name of the desktop entry, the icon and the AppStream component.
set(BRN_APP_ID org.brennac.Player)

set(BRN_INSTALLED_PROGRAMS brennac-player brn-build-game brn-extract-game brn-ship-game brn_waysystem
    brn_zorbel_check brn-debug-peer)
install(TARGETS ${BRN_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/src/player/skins DESTINATION ${CMAKE_INSTALL_DATADIR}/brennac)
# The demo with its scripted session: `brennac-player -w -cl .../demo/game.brn` plays it.
install(FILES ${PROJECT_BINARY_DIR}/demo/game.brn ${PROJECT_BINARY_DIR}/demo/controller.lua
        DESTINATION ${CMAKE_INSTALL_DATADIR}/brennac/demo)
set(_desktop ${PROJECT_SOURCE_DIR}/src/player/desktop)
install(FILES ${_desktop}/${BRN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop}/${BRN_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_desktop}/${BRN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The licence texts: the programs are this project's own work, but they carry
# code of a few Debian packages compiled or linked in (static libraries,
# header-only libraries), and the demo game carries a font. Their copyright
# files come along as Debian ships them.
set(BRN_EMBEDDED_PARTS
    "libantlr4-runtime-dev|the ANTLR 4 C++ runtime, linked into the programs that read scripts"
    "libasmjit-dev|AsmJit, linked into the programs that compile typed scripts to machine code"
    "glslang-dev|glslang, linked into the programs that compile shaders"
    "lua-socket-dev|LuaSocket's C modules, linked into the programs that run Lua"
    "lua-socket|LuaSocket's Lua modules, compiled into the programs that run Lua"
    "lua-filesystem-dev|LuaFileSystem, linked into the programs that run Lua"
    "lua-rex-pcre2-dev|Lrexlib's PCRE2 binding, linked into the programs that run Lua"
    "rapidjson-dev|RapidJSON, compiled into the programs"
    "librapidxml-dev|RapidXml, compiled into the programs"
    "libglm-dev|GLM, compiled into the programs that show 3D models"
    "fonts-dejavu-core|the DejaVu Sans font, packed into the demo game")
set(_copyright "Brennac player and tools\n\n"
    "The programs, the player's data and the demo game are the Brennac project's own\n"
    "work (its maintainers have not yet named a licence for it), except for the parts\n"
    "below, which come from Debian packages: each part with the copyright file of\n"
    "its package as Debian ships it.\n")
foreach(part ${BRN_EMBEDDED_PARTS})
  string(REPLACE "|" ";" part "${part}")
  list(GET part 0 _pkg)
  list(GET part 1 _what)
  string(APPEND _copyright "\n\n======================================================================\n"
         "${_what} (Debian package ${_pkg})\n"
         "======================================================================\n\n")
  set(_file /usr/share/doc/${_pkg}/copyright)
  if(EXISTS ${_file})
    file(READ ${_file} _text)
    string(APPEND _copyright "${_text}")
  else()
    message(WARNING "${_file} is missing: the package's licence texts lack ${_what}")
    string(APPEND _copyright "(${_file} was missing where this package was built.)\n")
  endif()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/packaging/copyright.new "${_copyright}")
configure_file(${PROJECT_BINARY_DIR}/packaging/copyright.new ${PROJECT_BINARY_DIR}/packaging/copyright COPYONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The libraries the programs open by name at run time rather than link (those
# of cmake/lazyLibraries.cmake, loaded on first use) are not among the ones
# dpkg-shlibdeps sees; a program that links them all lets it name their
# packages as well. Code that opens another library by name adds its file to
# the global property BRN_OPENED_LIBRARY_FILES before this file is read.
get_property(BRN_OPENED_LIBRARY_FILES GLOBAL PROPERTY BRN_OPENED_LIBRARY_FILES)
set(BRN_RUNTIME_PROBE "")
if(BRN_OPENED_LIBRARY_FILES)
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/probe.c.new "int main(void) { return 0; }\n")
  configure_file(${PROJECT_BINARY_DIR}/packaging/probe.c.new ${PROJECT_BINARY_DIR}/packaging/probe.c COPYONLY)
  add_executable(brn_runtime_probe ${PROJECT_BINARY_DIR}/packaging/probe.c)
  target_link_options(brn_runtime_probe PRIVATE -Wl,--no-as-needed)
  target_link_libraries(brn_runtime_probe PRIVATE ${BRN_OPENED_LIBRARY_FILES})
  set_target_properties(brn_runtime_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
  set(BRN_RUNTIME_PROBE ${PROJECT_BINARY_DIR}/packaging/brn_runtime_probe)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpackProject.cmake.in ${PROJECT_BINARY_DIR}/packaging/cpackProject.cmake @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brennac)
set(CPACK_PACKAGE_VENDOR "The Brennac maintainers")
set(CPACK_PACKAGE_CONTACT "The Brennac maintainers <maintainers@users.noreply.c-seed-0eb625a3.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player of point-and-click adventure games")
# The package's long description, in lines of a terminal's width.
set(CPACK_PACKAGE_DESCRIPTION
    "The Brennac player plays a point-and-click adventure game in one window:\n"
    "scenes, objects, walking and talking characters, actions, dialogs,\n"
    "inventory, Lua and Zorbel scripts, music and speech, videos and savegames.\n"
    "\n"
    "The package holds the player, a short demo game, and the tools that pack a\n"
    "game (brn-build-game), take one apart (brn-extract-game), ship one to\n"
    "players (brn-ship-game), show a scene's walkable area (brn_waysystem),\n"
    "check typed scripts (brn_zorbel_check) and debug scripts in a terminal\n"
    "(brn-debug-peer).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link, found by dpkg-shlibdeps; with them
# what they open by name: the fonts the player falls back on; and, as
# recommendations, what serves without being needed: the opener of the links
# a game shows, and libudev, through which SDL sees game controllers plugged
# in while the game runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libudev1")
# The player is 173 MB with its debug information and 13 MB without.
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpackProject.cmake)
include(CPack)
