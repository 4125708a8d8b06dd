# Install rules: the two programs with their desktop entry, AppStream metadata, icons, manual
# pages and README
# (component "programs"), and the library with its public headers and a CMake package for
# conversion programs built outside this repository (component "development").

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RECEITAS_PACKAGE_NAME correcao-receitas)
set(RECEITAS_INCLUDE_SUBDIR ${RECEITAS_PACKAGE_NAME})
set(RECEITAS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CorrecaoReceitas)

# --- programs ---------------------------------------------------------------------------

install(TARGETS CorrecaoReceitas corrigir-receitas
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# The desktop entry and the AppStream metadata carry the application's id in their names; the
# window announces the same id (app/main.cpp), so a desktop matches the running window to its
# entry.
install(FILES ${PROJECT_SOURCE_DIR}/resources/correcao-receitas.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${RECEITAS_APP_ID}.desktop COMPONENT programs)
configure_file(${PROJECT_SOURCE_DIR}/resources/correcao-receitas.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/metainfo/${RECEITAS_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/metainfo/${RECEITAS_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT programs)

# The desktop entry names the icon by its theme name, so it goes where icon themes look: the
# scalable drawing and the fixed sizes rendered from it (scripts/make-pictures.sh).
set(RECEITAS_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${RECEITAS_PACKAGE_NAME}.svg
  DESTINATION ${RECEITAS_ICON_DIR}/scalable/apps COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icone.png
  DESTINATION ${RECEITAS_ICON_DIR}/64x64/apps RENAME ${RECEITAS_PACKAGE_NAME}.png COMPONENT programs)
foreach(size 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${RECEITAS_PACKAGE_NAME}-${size}.png
    DESTINATION ${RECEITAS_ICON_DIR}/${size}x${size}/apps RENAME ${RECEITAS_PACKAGE_NAME}.png COMPONENT programs)
endforeach()

# Manual pages ship compressed, as Debian wants them; gzip -n keeps no name or time in the
# file, so the same page gives the same bytes.
# man keeps one formatted copy of a page per man directory (/var/cache/man/cat1 for man1) and
# hands it to every later reader, in whatever charset the first reader's locale formatted it:
# read first under LANG=C, the pages lost their accents for everyone. The pt_BR directory has a
# cache of its own, which only Portuguese locales reach, so a second copy there keeps their
# accents whoever read the page first. It must be a file, not a link: man caches a linked page
# under its target's directory.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(page corrigir-receitas CorrecaoReceitas)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_BINARY_DIR}/man/${page}.1
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/${page}.1.gz COMMAND_ERROR_IS_FATAL ANY)
  foreach(directory man1 pt_BR/man1)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/${directory} COMPONENT programs)
  endforeach()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${RECEITAS_PACKAGE_NAME} COMPONENT programs)
# The technician's guide beside it, with the pictures it shows (linked by their bare names).
install(FILES ${PROJECT_SOURCE_DIR}/docs/guia-do-tecnico.md ${PROJECT_SOURCE_DIR}/docs/janela.png
  ${PROJECT_SOURCE_DIR}/docs/guia-pronta.png ${PROJECT_SOURCE_DIR}/docs/guia-resultado.png
  ${PROJECT_SOURCE_DIR}/docs/janela-windows.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${RECEITAS_PACKAGE_NAME} COMPONENT programs)

# --- the library for conversion programs ------------------------------------------------

# The build tree reaches the headers through the source root and links the client library by
# its path on this machine. Neither may leave the build: installed, the headers live under
# include/correcao-receitas and the client library is looked up again by the package's
# configuration file (CorrecaoReceitas::fbclient).
function(receitas_make_exportable target)
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT includes)
    set(includes)
  endif()
  set(exported_includes "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${RECEITAS_INCLUDE_SUBDIR}>")
  foreach(dir IN LISTS includes)
    list(APPEND exported_includes "$<BUILD_INTERFACE:${dir}>")
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${exported_includes}")

  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  set(exported_links)
  foreach(item IN LISTS links)
    if(item STREQUAL "$<LINK_ONLY:${FBCLIENT_LIBRARY}>" OR item STREQUAL "${FBCLIENT_LIBRARY}")
      list(APPEND exported_links
        "$<BUILD_INTERFACE:$<LINK_ONLY:${FBCLIENT_LIBRARY}>>"
        "$<INSTALL_INTERFACE:$<LINK_ONLY:CorrecaoReceitas::fbclient>>")
    else()
      list(APPEND exported_links "${item}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${exported_links}")
  target_compile_features(${target} INTERFACE cxx_std_20)
endfunction()
receitas_make_exportable(receitas)
receitas_make_exportable(receitas_system)

install(TARGETS receitas receitas_system EXPORT CorrecaoReceitasTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

# Public headers: the library's public folders whole, so that a new header ships without a list
# to keep. Only the database layer's detail/ stays out; it needs Firebird's own headers and no
# public header includes it; nor do the operating system's implementation folders. The correction run is the programs' and is not offered.
set(RECEITAS_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/${RECEITAS_INCLUDE_SUBDIR})
foreach(folder IN ITEMS platform toolkit)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder}/
    DESTINATION ${RECEITAS_HEADER_DIR}/${folder} COMPONENT development
    FILES_MATCHING PATTERN "*.h" PATTERN "detail" EXCLUDE PATTERN "posix" EXCLUDE PATTERN "windows" EXCLUDE)
endforeach()

install(EXPORT CorrecaoReceitasTargets NAMESPACE CorrecaoReceitas::
  DESTINATION ${RECEITAS_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorrecaoReceitasConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/CorrecaoReceitasConfig.cmake
  INSTALL_DESTINATION ${RECEITAS_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/CorrecaoReceitasConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/cmake/CorrecaoReceitasConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/CorrecaoReceitasConfigVersion.cmake
  DESTINATION ${RECEITAS_CMAKE_DIR} COMPONENT development)
