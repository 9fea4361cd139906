# Tests that run Windows programs under Wine share one fresh prefix per test
# run, made by the "wineprefix" fixture. Every such test runs with that prefix
# and quiet Wine diagnostics.
set(TESVAR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE INTERNAL "Wine prefix of the tests")

function(tesvar_wine_environment test_name)
  set_tests_properties(${test_name} PROPERTIES
    FIXTURES_REQUIRED wineprefix
    ENVIRONMENT "WINEPREFIX=${TESVAR_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()

# tesvar_add_wine_test(NAME name COMMAND exe [args...]): runs a Windows
# executable target (or path) under Wine in the test prefix.
function(tesvar_add_wine_test)
  cmake_parse_arguments(ARG "" "NAME;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  tesvar_wine_environment(${ARG_NAME})
endfunction()
