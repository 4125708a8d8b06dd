# Debian packages with CPack (cpack -G DEB, or scripts/package.sh):
#   correcao-receitas      the programs, for the stores' machines;
#   correcao-receitas-dev  the library, headers and CMake package, for conversion teams.
# The programs' dependencies on shared libraries are computed from the binaries (shlibdeps);
# what the binaries load at run time without linking it is named here.

set(RECEITAS_PACKAGE_MAINTAINER "Suporte Correção de Receitas <suporte@example.com>"
  CACHE STRING "Maintainer written into the Debian packages")

set(CPACK_PACKAGE_NAME correcao-receitas)
set(CPACK_PACKAGE_VENDOR "Correção de Receitas")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RECEITAS_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# Each package's description starts with its own summary line (CPack formats the rest).
set(CPACK_COMPONENTS_ALL programs development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RECEITAS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME correcao-receitas)
# The embedded engine for plain file paths, Qt's platform plugins for the window and Qt's own
# translations (dialog buttons in Portuguese) are loaded at run time, never linked.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "firebird3.0-server-core, qt6-qpa-plugins, qt6-translations-l10n")
# The password store of --gravar-senha; without it ISC_PASSWORD still works.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "libsecret-tools")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
"remove ophthalmic prescriptions whose client no longer exists
Reads the legacy dBase tables of a store (FTMOD01, the prescriptions, and
FTCLI01, the clients), finds the prescriptions whose client no longer
exists and deletes their headers from the store's Firebird database, all
in one transaction.

CorrecaoReceitas is the one-window desktop program; corrigir-receitas runs
the same correction from the command line. Plain file paths open the
database with the embedded Firebird engine, no server needed.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME correcao-receitas-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev, firebird-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"toolkit for converting legacy store data into the retail database
The static library behind the prescription correction, with its headers and
a CMake package: find_package(CorrecaoReceitas) gives the imported target
CorrecaoReceitas::receitas (text clean-up, dates, similarity, transaction
helpers, trigger switches, the Firebird database layer and the dBase reader).")

# What Debian asks of every package's doc folder: the copyright in its machine-readable form
# and the changelog, compressed (gzip -n: no name or time in the file).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_BINARY_DIR}/debian/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
# The one lintian warning left is for Debian's archive only: a first upload there closes the bug
# that announced the package. These packages go to the stores' machines, so there is none.
foreach(component programs development)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  file(WRITE ${PROJECT_BINARY_DIR}/debian/${package}.lintian-overrides
    "# Not uploaded to Debian's archive: no bug announces the package.\n"
    "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${PROJECT_BINARY_DIR}/debian/${package}.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package} COMPONENT ${component})
endforeach()

include(CPack)
