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

# sculptory_add_tests(<module> [XVFB] [LOCK <name>] LIBS <targets>...)
# One GoogleTest executable per module, built from tests/<module>/*.cpp, its tests
# labelled with the module name. Tests run in the offscreen Qt platform unless XVFB is
# given, in which case they use the X server the test command starts (xvfb-run).
function(sculptory_add_tests module)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT;LOCK" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target ${module}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} sculptory_test_support GTest::gtest GTest::gmock)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    -include "${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h")
  target_compile_definitions(${target} PRIVATE
    SCULPTORY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SCULPTORY_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    SCULPTORY_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
  # Tests on the shared X server take turns: windows of tests running side by side would
  # take the keyboard focus from each other.
  # The property list is flat: an empty ENVIRONMENT value would swallow the next name.
  if(ARG_XVFB)
    set(placement RESOURCE_LOCK x_display)
  else()
    set(placement ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    # Tests that look at the whole machine's processes (LOCK) take turns with each other.
    if(ARG_LOCK)
      list(APPEND placement RESOURCE_LOCK ${ARG_LOCK})
    endif()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${module} TIMEOUT ${ARG_TIMEOUT} ${placement})
endfunction()

# sculptory_add_benchmark(<name> LIBS <targets>...): bench/<name>.cpp as bench_<name>.
# Benchmarks are built with everything else and run by hand, never by the test command.
function(sculptory_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
    return() # listed before its source landed
  endif()
  add_executable(bench_${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# sculptory_uses_plugin(<target> <plugin target> <file> <macro>): <target> loads <plugin target>
# at run time (a MODULE library, <file> in the build folder and under lib/sculptory when
# installed; the plug-in target may be defined later). <target> gets <file> as <macro>, the
# plug-in folder relative to the program's as SCULPTORY_PLUGIN_FOLDER_FROM_PROGRAM and the
# build folder (for the tests) as SCULPTORY_BUILD_FOLDER; the plug-in is built with <target>.
function(sculptory_uses_plugin target plugin file macro)
  include(GNUInstallDirs)
  file(RELATIVE_PATH folder_from_program "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/sculptory")
  target_compile_definitions(${target} PRIVATE
    ${macro}="${file}"
    SCULPTORY_PLUGIN_FOLDER_FROM_PROGRAM="${folder_from_program}"
    SCULPTORY_BUILD_FOLDER="${PROJECT_BINARY_DIR}")
  add_dependencies(${target} ${plugin})
endfunction()
