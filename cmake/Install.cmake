# Install rules: the two programs with their desktop entry, icon, manual page and README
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
install(FILES ${PROJECT_SOURCE_DIR}/resources/correcao-receitas.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)
# The desktop entry names the icon by its theme name, so it goes where icon themes look.
install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icone.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
  RENAME ${RECEITAS_PACKAGE_NAME}.png COMPONENT programs)
configure_file(${PROJECT_SOURCE_DIR}/docs/corrigir-receitas.1.in
  ${PROJECT_BINARY_DIR}/man/corrigir-receitas.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/corrigir-receitas.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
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

install(TARGETS receitas EXPORT CorrecaoReceitasTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

# Public headers: the library's public folders whole, so that a new header ships without a list
# to keep. Only the database layer's detail/ stays out; it needs Firebird's own headers and no
# public header includes it. The correction run is the programs' and is not offered.
set(RECEITAS_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/${RECEITAS_INCLUDE_SUBDIR})
foreach(folder IN ITEMS platform toolkit)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder}/
    DESTINATION ${RECEITAS_HEADER_DIR}/${folder} COMPONENT development
    FILES_MATCHING PATTERN "*.h" PATTERN "detail" EXCLUDE)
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
