# Writes OUTPUT, a header defining SCULPTORY_BUILD_NUMBER: OVERRIDE when given (a packager's
# number), else the number of commits in the git history of SOURCE_DIR, else 0 (a source
# tarball outside git). The file is rewritten only when the number changes, so that a build
# recompiles only when there is a new number.
if(OVERRIDE MATCHES "^[0-9]+$")
  set(number "${OVERRIDE}")
else()
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(number 0)
  # Only our own history counts: a tarball unpacked inside some other repository has none.
  if(NOT failed)
    file(REAL_PATH "${top}" top)
  endif()
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND git -C "${SOURCE_DIR}" rev-list --count HEAD
                    OUTPUT_VARIABLE count RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND count MATCHES "^[0-9]+$")
      set(number "${count}")
    endif()
  endif()
endif()
set(text "#pragma once\n// Written by cmake/BuildNumber.cmake at every build.\n#define SCULPTORY_BUILD_NUMBER \"${number}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
