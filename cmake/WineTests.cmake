# Tests that run Windows programs under Wine share one fresh prefix per test
# run, made by the "wineprefix" fixture. Every such test runs with that prefix
# and quiet Wine diagnostics.
set(TESVAR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE INTERNAL "Wine prefix of the tests")

function(tesvar_wine_environment test_name)
  set_tests_properties(${test_name} PROPERTIES
    FIXTURES_REQUIRED wineprefix
    ENVIRONMENT "WINEPREFIX=${TESVAR_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()

# tesvar_add_wine_test(NAME name LIMIT seconds COMMAND target [args...]): runs
# a Windows executable target under Wine in the test prefix, within `seconds`.
function(tesvar_add_wine_test)
  cmake_parse_arguments(ARG "" "NAME;WORKING_DIRECTORY;LIMIT" "COMMAND" ${ARGN})
  if(NOT ARG_LIMIT)
    message(FATAL_ERROR "tesvar_add_wine_test(${ARG_NAME}): no LIMIT")
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  list(POP_FRONT ARG_COMMAND program)
  tesvar_limited(limited ${ARG_LIMIT})
  add_test(NAME ${ARG_NAME} COMMAND ${limited} wine $<TARGET_FILE:${program}> ${ARG_COMMAND}
           WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  tesvar_wine_environment(${ARG_NAME})
  tesvar_test_limit(${ARG_LIMIT} ${ARG_NAME})
endfunction()

# The googletest cases TEST(Suite, Name) and TEST_F(Suite, Name) of `sources`,
# as Suite.Name, in `out`. A parameterised or typed case would need the
# program's own list; none is written, and one that is fails here.
function(tesvar_gtest_cases_of out)
  set(cases)
  foreach(source ${ARGN})
    file(READ ${source} text)
    if(text MATCHES "(TEST_P|TYPED_TEST)[ \t\r\n]*\\(")
      message(FATAL_ERROR "${source}: parameterised cases are not registered one by one")
    endif()
    string(REGEX MATCHALL "TEST(_F)?[ \t\r\n]*\\([ \t\r\n]*[A-Za-z_0-9]+[ \t\r\n]*,[ \t\r\n]*[A-Za-z_0-9]+[ \t\r\n]*\\)"
           found "${text}")
    foreach(macro ${found})
      string(REGEX REPLACE ".*\\([ \t\r\n]*([A-Za-z_0-9]+)[ \t\r\n]*,[ \t\r\n]*([A-Za-z_0-9]+)[ \t\r\n]*\\)" "\\1.\\2"
             name "${macro}")
      list(APPEND cases ${name})
    endforeach()
  endforeach()
  set(${out} ${cases} PARENT_SCOPE)
endfunction()

# tesvar_add_wine_gtest_cases(TARGET t PREFIX p LIMIT seconds SOURCES files...
#   [ONLY regex] [EXCEPT regex] [LIST out]): one ctest entry per case, named
# p.Suite.Name, each in a fresh process of `t` under Wine: a failed case is
# run again alone, and one case's state never leaks into the next. `out`
# receives the entries for their further properties.
function(tesvar_add_wine_gtest_cases)
  cmake_parse_arguments(ARG "" "TARGET;PREFIX;LIMIT;ONLY;EXCEPT;LIST;WORKING_DIRECTORY" "SOURCES" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  tesvar_gtest_cases_of(cases ${ARG_SOURCES})
  if(ARG_ONLY)
    list(FILTER cases INCLUDE REGEX "${ARG_ONLY}")
  endif()
  if(ARG_EXCEPT)
    list(FILTER cases EXCLUDE REGEX "${ARG_EXCEPT}")
  endif()
  tesvar_limited(limited ${ARG_LIMIT})
  set(entries)
  foreach(case ${cases})
    set(entry ${ARG_PREFIX}.${case})
    add_test(NAME ${entry} COMMAND ${limited} wine $<TARGET_FILE:${ARG_TARGET}> --gtest_filter=${case}
             WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    list(APPEND entries ${entry})
    if(case MATCHES "^DISABLED_|\\.DISABLED_")
      set_tests_properties(${entry} PROPERTIES DISABLED TRUE)
    endif()
  endforeach()
  foreach(entry ${entries})
    tesvar_wine_environment(${entry})
  endforeach()
  if(entries)
    # A case that cannot run on this platform says so and why, and is
    # counted as skipped, never as passed.
    set_tests_properties(${entries} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] ")
  endif()
  if(entries)
    tesvar_test_limit(${ARG_LIMIT} ${entries})
  endif()
  # A case the scan missed would never run: the program's own list must
  # hold nothing else.
  string(REPLACE ";" "\n" listed "${cases}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${ARG_PREFIX}.cases "${listed}\n")
  if(ARG_LIST)
    set(${ARG_LIST} ${entries} PARENT_SCOPE)
  endif()
endfunction()

# tesvar_check_registered_cases(NAME n TARGET t CASES files...): a test that
# the cases `t` lists are exactly those of the `.cases` files written above.
function(tesvar_check_registered_cases)
  cmake_parse_arguments(ARG "" "NAME;TARGET" "CASES" ${ARGN})
  tesvar_limited(limited 120)
  add_test(NAME ${ARG_NAME}
    COMMAND ${limited} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check-registered-cases.py
            $<TARGET_FILE:${ARG_TARGET}> ${ARG_CASES})
  tesvar_wine_environment(${ARG_NAME})
  tesvar_test_limit(120 ${ARG_NAME})
endfunction()
