# One Wine environment per test run (prefix, live wineserver, Xvfb display), shared by every
# Windows test through the wine_env fixture.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QFW_WINE_ENV ${CMAKE_BINARY_DIR}/wine-env)
set(QFW_HARNESS ${CMAKE_CURRENT_SOURCE_DIR}/harness/wineenv.py)

add_test(NAME wine_env_up COMMAND ${Python3_EXECUTABLE} ${QFW_HARNESS} up ${QFW_WINE_ENV})
set_tests_properties(wine_env_up PROPERTIES FIXTURES_SETUP wine_env TIMEOUT 300)
add_test(NAME wine_env_down COMMAND ${Python3_EXECUTABLE} ${QFW_HARNESS} down ${QFW_WINE_ENV})
set_tests_properties(wine_env_down PROPERTIES FIXTURES_CLEANUP wine_env TIMEOUT 120)

set(QFW_TEST_ENVIRONMENT
  "QFW_WINE_ENV=${QFW_WINE_ENV}"
  "QFW_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
  "QFW_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness:${CMAKE_SOURCE_DIR}/tools/wheel-sim"
  "PYTHONDONTWRITEBYTECODE=1"
)

# A GoogleTest executable run under Wine. Tests that touch the product's registry keys,
# application data folder or named objects pass PROFILE so that they never overlap.
function(qfw_add_wine_test name target)
  cmake_parse_arguments(ARG "PROFILE" "" "" ${ARGN})
  add_test(NAME ${name} COMMAND ${target})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_env TIMEOUT 300
                                          ENVIRONMENT "${QFW_TEST_ENVIRONMENT}")
  if(ARG_PROFILE)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK qfw_profile)
  endif()
endfunction()

# An end-to-end test module (Python unittest) that drives the real programs under Wine.
function(qfw_add_e2e_test name script)
  cmake_parse_arguments(ARG "PROFILE" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_env TIMEOUT ${ARG_TIMEOUT}
                                          ENVIRONMENT "${QFW_TEST_ENVIRONMENT}")
  if(ARG_PROFILE)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK qfw_profile)
  endif()
endfunction()
