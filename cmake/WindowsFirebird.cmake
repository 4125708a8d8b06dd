# Firebird's C++ interface headers for the Windows build, from the Linux headers (firebird-dev):
# they are the same for every system. Copied into the build alone, since the folder they live
# in holds the Linux system's headers too.
set(FIREBIRD_HEADERS_DIR /usr/include CACHE PATH "Folder holding ibase.h and firebird/Interface.h")
set(FIREBIRD_INCLUDE_DIR ${CMAKE_BINARY_DIR}/firebird-include)
file(GLOB _firebird_headers ${FIREBIRD_HEADERS_DIR}/firebird/*.h)
if(NOT _firebird_headers OR NOT EXISTS ${FIREBIRD_HEADERS_DIR}/ibase.h)
  message(FATAL_ERROR "Firebird's headers are not in ${FIREBIRD_HEADERS_DIR} (Debian: firebird-dev)")
endif()
file(COPY ${_firebird_headers} DESTINATION ${FIREBIRD_INCLUDE_DIR}/firebird)
file(COPY ${FIREBIRD_HEADERS_DIR}/ibase.h ${FIREBIRD_HEADERS_DIR}/iberror.h DESTINATION ${FIREBIRD_INCLUDE_DIR})
