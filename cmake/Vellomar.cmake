# Shared helpers for the subsystem libraries, their tests and the benchmarks.

# Clang (the fuzz build) has no -Wshadow=local.
set(VELLOMAR_SHADOW_WARNING)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VELLOMAR_SHADOW_WARNING -Wshadow=local)
endif()
set(VELLOMAR_WARNINGS -Wall -Wextra -Wpedantic ${VELLOMAR_SHADOW_WARNING} -Wnon-virtual-dtor)
if(VELLOMAR_WERROR)
  list(APPEND VELLOMAR_WARNINGS -Werror)
endif()

# vellomar_subsystem(<name> [DEPS <our libs and imported targets>...])
# Builds src/<name>/*.cpp into the static library vellomar_<name> (alias vellomar::<name>).
function(vellomar_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(vellomar_${name} STATIC ${sources})
  add_library(vellomar::${name} ALIAS vellomar_${name})
  target_include_directories(vellomar_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(vellomar_${name} PRIVATE ${VELLOMAR_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(vellomar_${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# Qt's own test target compiles the build and source folders into every test, so a test built
# in one checkout would miss the compile cache of every other. This one links the same library
# without them; tests get their folders at run time (tests/TestPaths.h).
function(vellomar_qt_test_target)
  if(TARGET vellomar_qttest)
    return()
  endif()
  add_library(vellomar_qttest INTERFACE)
  target_include_directories(vellomar_qttest SYSTEM INTERFACE
    $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(vellomar_qttest INTERFACE $<TARGET_LINKER_FILE:Qt6::Test> Qt6::Core)
  target_compile_definitions(vellomar_qttest INTERFACE QT_TESTLIB_LIB)
endfunction()

# vellomar_tests(<folder> LIBS <libs>...)
# One test executable per tst_*.cpp in the current folder, run by CTest offscreen.
# Each is given VELLOMAR_TEST_DATA (the folder's data/ directory) and VELLOMAR_SOURCE_DIR
# in its environment.
function(vellomar_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    add_executable(${target} ${src} ${ARG_SOURCES})
    vellomar_qt_test_target()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} vellomar_qttest)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(${target} PRIVATE ${VELLOMAR_WARNINGS})
    add_test(NAME ${folder}/${base} COMMAND ${target})
    set_tests_properties(${folder}/${base} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false;VELLOMAR_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;VELLOMAR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELLOMAR_TEST_SHOTS=${CMAKE_BINARY_DIR}/shots/tests"
      TIMEOUT 600
      LABELS ${folder})
  endforeach()
endfunction()

# vellomar_benchmark(<name> SOURCES <files> LIBS <libs>)
# A Google Benchmark executable; CTest runs it once at its small size ("--small").
function(vellomar_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/bench/BenchMain.cpp)
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_options(bench_${name} PRIVATE ${VELLOMAR_WARNINGS})
  target_compile_definitions(bench_${name} PRIVATE VELLOMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME bench/${name} COMMAND bench_${name} --small)
  set_tests_properties(bench/${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600 LABELS bench)
endfunction()
