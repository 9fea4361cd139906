# Every test has a time limit. A case runs through tools/case-limit.py, which
# at its limit prints the threads of what the case started and ends them;
# ctest's TIMEOUT, a minute later, is only the backstop for the wrapper.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# tesvar_limited(out seconds): the command prefix of a case limited to `seconds`.
function(tesvar_limited out seconds)
  set(${out} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/case-limit.py --limit ${seconds} -- PARENT_SCOPE)
endfunction()

# tesvar_test_limit(seconds tests...): ctest's backstop for cases limited to `seconds`.
function(tesvar_test_limit seconds)
  math(EXPR backstop "${seconds} + 90")
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${backstop})
endfunction()
