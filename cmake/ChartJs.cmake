# The dashboard's charting library, unpacked outside the tree by
# tools/fetch-pinned.sh from the package pinned in tools/chartjs-pin.txt, and
# built into the programs that serve the page.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/chartjs-pin.txt chartjs_pin REGEX "^NPM_VERSION=")
string(REPLACE "NPM_VERSION=" "" TESVAR_CHARTJS_VERSION "${chartjs_pin}")
set(TESVAR_CHARTJS_FILE ${TESVAR_DEPS_DIR}/chartjs-${TESVAR_CHARTJS_VERSION}/chart.umd.min.js)
if(NOT EXISTS ${TESVAR_CHARTJS_FILE})
  message(FATAL_ERROR "Chart.js ${TESVAR_CHARTJS_VERSION} is missing from ${TESVAR_CHARTJS_FILE}: "
                      "run tools/install-deps.sh")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESVAR_CHARTJS_FILE})
file(READ ${TESVAR_CHARTJS_FILE} TESVAR_CHARTJS_TEXT)
string(FIND "${TESVAR_CHARTJS_TEXT}" ")CHARTJS\"" chartjs_delimiter)
if(NOT chartjs_delimiter EQUAL -1)
  message(FATAL_ERROR "${TESVAR_CHARTJS_FILE} holds the delimiter of the string it is built into")
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/dashboard/chart_script.cpp.in
               ${CMAKE_BINARY_DIR}/generated/chart_script.cpp @ONLY)
set(TESVAR_CHARTJS_SOURCE ${CMAKE_BINARY_DIR}/generated/chart_script.cpp)
