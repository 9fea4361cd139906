# The SQLite amalgamation, unpacked outside the tree by tools/fetch-pinned.sh
# from the package pinned in tools/sqlite-pin.txt.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/sqlite-pin.txt sqlite_pin REGEX "^SQLITE_VERSION=")
string(REPLACE "SQLITE_VERSION=" "" TESVAR_SQLITE_VERSION "${sqlite_pin}")
if(DEFINED ENV{TESVAR_DEPS_DIR})
  set(deps_default $ENV{TESVAR_DEPS_DIR})
else()
  set(deps_default /opt/tesvar-deps)
endif()
set(TESVAR_DEPS_DIR ${deps_default} CACHE PATH "Where tools/fetch-pinned.sh unpacks the pinned packages")
set(TESVAR_SQLITE_DIR ${TESVAR_DEPS_DIR}/sqlite-${TESVAR_SQLITE_VERSION})
if(NOT EXISTS ${TESVAR_SQLITE_DIR}/sqlite3.c OR NOT EXISTS ${TESVAR_SQLITE_DIR}/sqlite3.h)
  message(FATAL_ERROR "SQLite ${TESVAR_SQLITE_VERSION} is missing from ${TESVAR_SQLITE_DIR}: "
                      "run tools/install-deps.sh")
endif()

add_library(tesvar_sqlite STATIC ${TESVAR_SQLITE_DIR}/sqlite3.c)
target_include_directories(tesvar_sqlite SYSTEM PUBLIC ${TESVAR_SQLITE_DIR})
target_compile_definitions(tesvar_sqlite PRIVATE
  SQLITE_THREADSAFE=1
  SQLITE_DEFAULT_SYNCHRONOUS=2
  SQLITE_DEFAULT_WAL_SYNCHRONOUS=2
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_OMIT_DEPRECATED
  SQLITE_OMIT_SHARED_CACHE
  SQLITE_DQS=0
  SQLITE_DEFAULT_MEMSTATUS=0
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_USE_URI=0)
# Someone else's code: its warnings are not ours to fix, and nobody steps
# through it, so it is optimised in every build.
target_compile_options(tesvar_sqlite PRIVATE -w -O2)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(tesvar_sqlite PUBLIC Threads::Threads m)
endif()
