# Helpers that give every module, test executable and benchmark the same shape.

# The Qt headers nearly every translation unit of a Qt-heavy target includes. Precompiling
# them keeps rebuilds quick on small machines.
set(SCULPTORY_QT_PCH
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
  <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QVariant> <memory> <optional> <string> <vector>)

# sculptory_add_module(<name> [PCH] [DEPENDS <targets>...] [PRIVATE_DEPENDS <targets>...])
# Builds src/<name>/**.cpp (except main.cpp) into the static library sculptory_<name>,
# aliased Sculptory::<name>. Headers are included as "<name>/Header.h" from src/.
function(sculptory_add_module name)
  cmake_parse_arguments(ARG "PCH" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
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
  add_library(sculptory_${name} STATIC ${sources})
  add_library(Sculptory::${name} ALIAS sculptory_${name})
  target_include_directories(sculptory_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(sculptory_${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  target_compile_options(sculptory_${name} PRIVATE -Wall -Wextra)
  if(ARG_PCH)
    target_precompile_headers(sculptory_${name} PRIVATE ${SCULPTORY_QT_PCH})
  endif()
endfunction()

# sculptory_add_view_area(<area> INSTALLER <function> [DEPENDS <targets>...])
# A view area under src/ui/<area>/: the library sculptory_ui_<area> on top of the window frame,
# and its installer, `void sculptory::ui::<function>()`, which fills the area's fields of
# `viewSlots()`. The program calls every area's installer through installAllViews().
function(sculptory_add_view_area area)
  cmake_parse_arguments(ARG "" "INSTALLER" "DEPENDS" ${ARGN})
  sculptory_add_module(ui_${area} PCH DEPENDS Sculptory::ui_shell ${ARG_DEPENDS})
  if(ARG_INSTALLER)
    set_property(GLOBAL APPEND PROPERTY SCULPTORY_VIEW_INSTALLERS ${ARG_INSTALLER})
    set_property(GLOBAL APPEND PROPERTY SCULPTORY_VIEW_AREAS Sculptory::ui_${area})
  endif()
endfunction()

# The headers every test source includes, precompiled once per test executable. The test
# printers come first: GoogleTest must see them before it instantiates any assertion.
set(SCULPTORY_TEST_PCH <support/QtPrinters.h> <gtest/gtest.h> <gmock/gmock.h> ${SCULPTORY_QT_PCH})

# sculptory_add_tests(<module> [XVFB] [LOCK <name>] [TIMEOUT <seconds>] LIBS <targets>...
#                     [SEPARATE <sources>...])
# One GoogleTest executable per module, built from tests/<module>/*.cpp, its tests
# labelled with the module name. The sources are compiled a few at a time as one unity
# translation unit on top of a precompiled header, which roughly halves the compile time of
# the suite; a source whose file-local names clash with a neighbour's is listed under SEPARATE
# and compiled on its own. Tests run in the offscreen Qt platform unless
# XVFB is given, in which case every test starts an X server of its own
# (support/run-on-own-xvfb), so display tests run side by side with each other and with the rest.
function(sculptory_add_tests module)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT;LOCK" "LIBS;SEPARATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target ${module}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} sculptory_test_support GTest::gtest GTest::gmock)
  # The test sources themselves are light on work and heavy on templates: -O1 compiles them
  # much faster than the libraries' -O2, while the code under test keeps its optimisation.
  target_compile_options(${target} PRIVATE -Wall -Wextra -O1)
  target_precompile_headers(${target} PRIVATE ${SCULPTORY_TEST_PCH})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  if(ARG_SEPARATE)
    set_source_files_properties(${ARG_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # Folders reach the tests through support/TestPaths.h, never through a definition: the
  # compile lines stay the same in every clone, so the compiler cache serves them all.
  # The property list is flat: an empty ENVIRONMENT value would swallow the next name.
  if(ARG_XVFB)
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/run-on-own-xvfb")
    set(placement ENVIRONMENT QT_QPA_PLATFORM=xcb)
  else()
    set(placement ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  # Tests that look at the whole machine's processes (LOCK) take turns with each other.
  if(ARG_LOCK)
    list(APPEND placement RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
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

# sculptory_uses_plugin(<target> <plugin target> <file> <macro>): <target> loads <plugin target>
# at run time through core/PluginLibrary.h and gets <file> as <macro>; the plug-in (which may
# be defined later) is built with <target>.
function(sculptory_uses_plugin target plugin file macro)
  target_compile_definitions(${target} PRIVATE ${macro}="${file}")
  add_dependencies(${target} ${plugin})
endfunction()
