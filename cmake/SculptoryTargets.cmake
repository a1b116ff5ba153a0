# Helpers that give every module, test executable and benchmark the same shape.

# Precompiled headers. Building one costs about as much as compiling twenty ordinary sources
# here, so the build makes two and every target that wants one borrows it (REUSE_FROM): the Qt
# and standard headers nearly every source includes, built by sculptory_core for the modules
# and view areas that ask for it (PCH), and the test headers, built by sculptory_test_support
# for every test executable. GCC silently ignores a precompiled header made with other
# options, and -Winvalid-pch makes it say so: borrowers compile with the options of the target
# that builds it. Definitions of Qt modules the header does not test (QT_NETWORK_LIB and the
# like) may differ.
set(SCULPTORY_QT_PCH
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
  <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QVariant> <memory> <optional> <string> <vector>)

# sculptory_use_pch(<target> <donor target> <headers>...): <target> uses the precompiled header
# <donor target> builds from <headers>; the donor builds it when it is <target> itself.
function(sculptory_use_pch target donor)
  if(target STREQUAL donor)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  else()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()

# sculptory_add_module(<name> [PCH] [DEPENDS <targets>...] [PRIVATE_DEPENDS <targets>...]
#                      [SEPARATE <sources>...])
# Builds src/<name>/**.cpp (except main.cpp) into the static library sculptory_<name>,
# aliased Sculptory::<name>. Headers are included as "<name>/Header.h" from src/.
# The sources are compiled six to a translation unit (sculptory_unity_batches): most of a
# source's compile time goes to parsing the Qt and module headers it shares with its
# neighbours. A source with definitions of its own (a plug-in's file name), or whose
# file-local names clash with a neighbour's, is listed under SEPARATE.
function(sculptory_add_module name)
  cmake_parse_arguments(ARG "PCH" "" "DEPENDS;PRIVATE_DEPENDS;SEPARATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # A module's plug-ins (plugin/) are libraries of their own, loaded when first needed.
  list(FILTER sources EXCLUDE REGEX "/plugin/")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A module whose first source has not landed yet: an interface target, so that
    # modules and tests naming it already configure.
    add_library(sculptory_${name} INTERFACE)
    add_library(Sculptory::${name} ALIAS sculptory_${name})
    target_include_directories(sculptory_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(sculptory_${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  sculptory_unity_batches(unity_sources sculptory_${name} SOURCES ${compiled} SEPARATE ${ARG_SEPARATE})
  add_library(sculptory_${name} STATIC ${sources} ${unity_sources})
  add_library(Sculptory::${name} ALIAS sculptory_${name})
  target_include_directories(sculptory_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(sculptory_${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  target_compile_options(sculptory_${name} PRIVATE -Wall -Wextra)
  if(ARG_PCH)
    sculptory_use_pch(sculptory_${name} sculptory_core ${SCULPTORY_QT_PCH})
  endif()
endfunction()

# sculptory_add_view_area(<area> INSTALLER <function> [DEPENDS <targets>...] [SEPARATE <sources>...])
# A view area under src/ui/<area>/: the library sculptory_ui_<area> on top of the kit (ui_theme)
# and the window frame (ui_shell), and its installer, `void sculptory::ui::<function>()`, which
# fills the area's fields of `viewSlots()`. The program calls every area's installer through installAllViews().
function(sculptory_add_view_area area)
  cmake_parse_arguments(ARG "" "INSTALLER" "DEPENDS;SEPARATE" ${ARGN})
  sculptory_add_module(ui_${area} PCH DEPENDS Sculptory::ui_theme Sculptory::ui_shell ${ARG_DEPENDS} SEPARATE ${ARG_SEPARATE})
  if(ARG_INSTALLER)
    set_property(GLOBAL APPEND PROPERTY SCULPTORY_VIEW_INSTALLERS ${ARG_INSTALLER})
    set_property(GLOBAL APPEND PROPERTY SCULPTORY_VIEW_AREAS Sculptory::ui_${area})
  endif()
endfunction()

# The headers test sources include, precompiled once for all test executables. The test
# printers come first: GoogleTest must see them before it instantiates any assertion.
set(SCULPTORY_TEST_PCH <support/QtPrinters.h> <gtest/gtest.h> <gmock/gmock.h> ${SCULPTORY_QT_PCH})
# The test sources themselves are light on work and heavy on templates: -O1 compiles them
# much faster than the libraries' -O2, while the code under test keeps its optimisation.
# -Wsubobject-linkage warns of a type from an anonymous namespace used by one defined in a
# header; in a unity batch every test source is an #included file, so each fixture of its own
# anonymous namespace would count as that.
set(SCULPTORY_TEST_OPTIONS -Wall -Wextra -Wno-subobject-linkage -O1)

# sculptory_unity_batches(<out var> <target> SOURCES <sources>... SEPARATE <sources>...)
# Writes the unity translation units of a test executable: the sources not listed under
# SEPARATE, six to a file, each included by its path relative to that file. CMake's own unity
# files name each source by its absolute path, so a second clone of the project compiled them
# anew instead of taking them from the compiler cache; relative paths are the same in every
# clone that builds into the same place (build/, as the scripts do).
# The batched sources stay in the target, unbuilt, so that AUTOMOC still reads them.
function(sculptory_unity_batches out_var target)
  cmake_parse_arguments(ARG "" "" "SOURCES;SEPARATE" ${ARGN})
  set(separate)
  foreach(source IN LISTS ARG_SEPARATE)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND separate "${source}")
  endforeach()
  set(batched ${ARG_SOURCES})
  if(separate)
    list(REMOVE_ITEM batched ${separate})
  endif()
  list(SORT batched)
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  set(unity_sources)
  set(content "")
  set(count 0)
  list(LENGTH batched remaining)
  foreach(source IN LISTS batched)
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}/unity" "${source}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR remaining "${remaining} - 1")
    if(count EQUAL 6 OR remaining EQUAL 0)
      list(LENGTH unity_sources index)
      set(unity "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp")
      file(CONFIGURE OUTPUT "${unity}" CONTENT "// Generated by sculptory_unity_batches.\n${content}")
      list(APPEND unity_sources "${unity}")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  set(${out_var} ${unity_sources} PARENT_SCOPE)
endfunction()

# sculptory_add_tests(<module> [XVFB] [LOCK <name>] [TIMEOUT <seconds>] LIBS <targets>...
#                     [SEPARATE <sources>...])
# One GoogleTest executable per module, built from tests/<module>/*.cpp, its tests
# labelled with the module name. The sources are compiled a few at a time as one unity
# translation unit on top of a precompiled header, which roughly halves the compile time of
# the suite; a source whose file-local names clash with a neighbour's is listed under SEPARATE
# and compiled on its own. Tests run in the offscreen Qt platform unless
# XVFB is given, in which case every test runs on an X server no other test uses meanwhile
# (support/run-on-own-xvfb, a pool of servers in the build folder), so display tests run side
# by side with each other and with the rest.
function(sculptory_add_tests module)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT;LOCK" "LIBS;SEPARATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target ${module}_tests)
  sculptory_unity_batches(unity_sources ${target} SOURCES ${sources} SEPARATE ${ARG_SEPARATE})
  add_executable(${target} ${sources} ${unity_sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} sculptory_test_support GTest::gtest GTest::gmock)
  target_compile_options(${target} PRIVATE ${SCULPTORY_TEST_OPTIONS})
  sculptory_use_pch(${target} sculptory_test_support)
  # Folders reach the tests through support/TestPaths.h, never through a definition: the
  # compile lines stay the same in every clone, so the compiler cache serves them all.
  # The property list is flat: an empty ENVIRONMENT value would swallow the next name.
  if(ARG_XVFB)
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/run-on-own-xvfb")
    set(placement ENVIRONMENT QT_QPA_PLATFORM=xcb
      ENVIRONMENT_MODIFICATION SCULPTORY_XVFB_POOL=set:${PROJECT_BINARY_DIR}/xvfb-pool)
  else()
    set(placement ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  # Tests that look at the whole machine's processes (LOCK) take turns with each other.
  if(ARG_LOCK)
    list(APPEND placement RESOURCE_LOCK ${ARG_LOCK})
  endif()
  # The time-out only stops a hung test. It is far above what any test takes alone, since
  # the suite also runs on small machines busy with other work, where a test that renders or
  # runs helper processes takes many times longer.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${module} TIMEOUT ${ARG_TIMEOUT} ${placement})
endfunction()

# sculptory_add_benchmark(<name> LIBS <targets>...): bench/<name>.cpp as bench_<name>.
# Benchmarks are built only when SCULPTORY_BUILD_BENCHMARKS is on, and run by hand, never by
# the test command.
function(sculptory_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
    return() # listed before its source landed
  endif()
  add_executable(bench_${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# sculptory_add_plugin(<target> <file> SOURCES <sources>... [LIBS <targets>...]): a plug-in, the
# MODULE library <file> in the build folder (beside the programs) and under lib/sculptory when
# installed. It links no module of ours: the interface it implements is a header, and it is
# loaded by core/PluginLibrary.h into a program that already holds the modules.
function(sculptory_add_plugin target file)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  include(GNUInstallDirs)
  string(REGEX REPLACE "\\.so$" "" name "${file}")
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${name}" PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}"
    CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  install(TARGETS ${target} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/sculptory" COMPONENT application)
  set_property(GLOBAL APPEND PROPERTY SCULPTORY_PLUGINS ${target})
endfunction()

# sculptory_uses_plugin(<target> <plugin target> <file> <macro> <source>...): <target> loads
# <plugin target> at run time through core/PluginLibrary.h; the sources that load it get <file>
# as <macro>. Only they: a definition on the whole target would make its precompiled header,
# which other targets borrow, unusable to them. The plug-in (which may be defined later) is
# built with <target>.
function(sculptory_uses_plugin target plugin file macro)
  if(NOT ARGN)
    message(FATAL_ERROR "sculptory_uses_plugin(${target} ${plugin}): name the sources that load it")
  endif()
  foreach(source IN LISTS ARGN)
    get_source_file_property(batched "${source}" TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
    if(batched)
      message(FATAL_ERROR "sculptory_uses_plugin(${target} ${plugin}): ${source} is compiled in a "
        "batch with its neighbours, which would not see the definition: list it under SEPARATE")
    endif()
  endforeach()
  set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${macro}="${file}")
  add_dependencies(${target} ${plugin})
endfunction()
