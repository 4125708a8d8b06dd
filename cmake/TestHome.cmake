# Every test runs with HOME and the XDG folders at a decoy home in the build tree, made by a
# fixture test before the others and checked, byte for byte, by one after them all
# (tests/home/decoy_home.sh): a test that reaches the home of whoever runs it, instead of a
# scratch home of its own, fails the suite.
set(RECEITAS_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
# ENVIRONMENT_MODIFICATION, not ENVIRONMENT: it adds to what each test sets for itself.
set(RECEITAS_TEST_HOME_ENVIRONMENT
  "HOME=set:${RECEITAS_TEST_HOME}"
  "XDG_CONFIG_HOME=set:${RECEITAS_TEST_HOME}/.config"
  "XDG_DATA_HOME=set:${RECEITAS_TEST_HOME}/.local/share"
  "XDG_STATE_HOME=set:${RECEITAS_TEST_HOME}/.local/state"
  "XDG_CACHE_HOME=set:${RECEITAS_TEST_HOME}/.cache"
  "XDG_RUNTIME_DIR=set:${RECEITAS_TEST_HOME}/runtime")
# The tests that build projects of their own keep the build's compiler cache, which its
# configuration in the real home names.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} -k cache_dir
    OUTPUT_VARIABLE _ccache_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _ccache_status)
  if(_ccache_status EQUAL 0 AND _ccache_dir)
    list(APPEND RECEITAS_TEST_HOME_ENVIRONMENT "CCACHE_DIR=set:${_ccache_dir}")
  endif()
endif()

function(receitas_add_test_home_fixture)
  set(_script ${PROJECT_SOURCE_DIR}/tests/home/decoy_home.sh)
  add_test(NAME test_home_setup COMMAND bash ${_script} setup ${RECEITAS_TEST_HOME}
    $<TARGET_FILE:gerar-demo> $<TARGET_FILE:corrigir-receitas>)
  add_test(NAME test_home_check COMMAND bash ${_script} check ${RECEITAS_TEST_HOME})
  set_tests_properties(test_home_setup PROPERTIES FIXTURES_SETUP test_home ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8")
  set_tests_properties(test_home_check PROPERTIES FIXTURES_CLEANUP test_home)
endfunction()

# The tests gtest_discover_tests finds when CTest runs (listed in the variable list_var of its
# TEST_LIST), besides the fixtures they require already.
function(receitas_discovered_tests_use_test_home list_var)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "" "FIXTURES")
  string(REPLACE ";" "\\;" _modification "${RECEITAS_TEST_HOME_ENVIRONMENT}")
  set(_fixtures ${_arg_FIXTURES} test_home)
  string(REPLACE ";" "\\;" _fixtures "${_fixtures}")
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_test_home.cmake)
  file(WRITE ${_file}
    "foreach(test IN LISTS ${list_var})\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT_MODIFICATION \"${_modification}\"\n"
    "    FIXTURES_REQUIRED \"${_fixtures}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
endfunction()

# The tests added with add_test in the current directory: each directory that adds tests calls
# it at its end (receitas_check_test_home_use() finds one that does not).
function(receitas_added_tests_use_test_home)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    if(NOT _test MATCHES "^test_home_")
      set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${RECEITAS_TEST_HOME_ENVIRONMENT})
      set_property(TEST ${_test} APPEND PROPERTY FIXTURES_REQUIRED test_home)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY RECEITAS_TEST_HOME_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Stops the configuration when a directory below dir has tests that were not given the decoy
# home: added ones without receitas_added_tests_use_test_home(), or discovered ones without
# receitas_discovered_tests_use_test_home().
function(receitas_check_test_home_use dir)
  get_property(_done GLOBAL PROPERTY RECEITAS_TEST_HOME_DIRECTORIES)
  get_property(_tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(_source DIRECTORY ${dir} PROPERTY SOURCE_DIR)
  if(_tests AND NOT _source IN_LIST _done)
    message(FATAL_ERROR "Tests of ${_source} run without the decoy home (cmake/TestHome.cmake)")
  endif()
  get_property(_includes DIRECTORY ${dir} PROPERTY TEST_INCLUDE_FILES)
  set(_discovered ${_includes})
  list(FILTER _discovered INCLUDE REGEX "_include\\.cmake$")
  list(FILTER _includes INCLUDE REGEX "_test_home\\.cmake$")
  list(LENGTH _discovered _discovered_count)
  list(LENGTH _includes _given_count)
  if(NOT _discovered_count EQUAL _given_count)
    message(FATAL_ERROR "Discovered tests of ${_source} run without the decoy home (cmake/TestHome.cmake)")
  endif()
  get_property(_subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_subdirectory IN LISTS _subdirectories)
    receitas_check_test_home_use(${_subdirectory})
  endforeach()
endfunction()
