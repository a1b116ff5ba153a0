# Use ccache when present. The base directory is the source root so that a second clone of
# the project in another folder (as CI makes) hits the same cache entries.
find_program(SCULPTORY_CCACHE ccache)
if(SCULPTORY_CCACHE)
  set(launcher
    "${CMAKE_COMMAND}" -E env
    "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
    CCACHE_NOHASHDIR=true
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    "${SCULPTORY_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
