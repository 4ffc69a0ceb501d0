# One helper per target kind.
#   orv_add_library(NAME [INCLUDE_ROOT folder] SOURCES ... [DEPS ...])   internal static library (PIC,
#                                                    hidden visibility); with INCLUDE_ROOT it and its
#                                                    users see only that folder of the sources (and
#                                                    what its DEPS give), else the whole tree
#   orv_add_tool(NAME SOURCES ... [DEPS ...] [OUTPUT_NAME name])   program under tools/
#   orv_add_test(NAME SOURCES ... [DEPS ...] [PROPERTIES ...])   GoogleTest program registered with CTest;
#                                                    PROPERTIES go to each of its CTest tests; the program
#                                                    gets ORV_TOOLS_DIR, ORV_FIXTURES_DIR and ORV_SEVEN_ZIP
#   orv_add_benchmark(NAME SOURCES ... [DEPS ...])   Google Benchmark program

set(ORV_WARNINGS -Wall -Wextra)
# GCC 12 at -O3 warns inside std::string's own copies for plain code such as `s = "7"` and `"[" + s`
# (GCC bug 105329, a false positive fixed in later releases): off for that compiler alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ORV_WARNINGS -Wno-restrict)
endif()
if(ORV_WERROR)
  list(APPEND ORV_WARNINGS -Werror)
endif()

# No path of the build machine goes into a binary, through __FILE__ or the debug information: the
# sources are named from the source folder, and a build folder outside it stands as ".".
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${CMAKE_BINARY_DIR}" NORMALIZE orv_binary_in_source)
if(NOT orv_binary_in_source)
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
endif()

set(ORV_SANITIZER_FLAGS)
if(ORV_BUILD_FUZZ)
  # Every library is instrumented for coverage; the fuzzer programs add the libFuzzer driver.
  set(ORV_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${ORV_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
elseif(ORV_SANITIZE)
  set(ORV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${ORV_SANITIZER_FLAGS})
  add_link_options(${ORV_SANITIZER_FLAGS})
endif()

# Folder the stand-in programs are built into; tests use it as the executable root folder.
set(ORV_TOOLS_DIR ${CMAKE_BINARY_DIR}/tools/bin)

function(orv_target_defaults target)
  target_compile_options(${target} PRIVATE ${ORV_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()

# Sets var to an include root that holds the source folder (a path relative to the source tree, such
# as datamodel/core) alone, under its own path, through a link: a layer given only its root and those
# of the layers below it cannot include a header of a layer above. Made when configuring.
function(orv_include_root var folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  set(link ${root}/${folder})
  cmake_path(GET link PARENT_PATH parent)
  file(MAKE_DIRECTORY ${parent})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
    if(NOT target STREQUAL "${PROJECT_SOURCE_DIR}/${folder}")
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

function(orv_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;DEPS" ${ARGN})
  if(ARG_INCLUDE_ROOT)
    orv_include_root(root ${ARG_INCLUDE_ROOT})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${ORV_WARNINGS})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    return()
  endif()
  if(NOT ARG_SOURCES)
    # A layer with headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  orv_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# A layer's archive linked alone and whole into a shared object that may leave nothing undefined: the
# layers below it come in as its DEPS do, so a call up the layers fails the link. SOURCES add objects
# of their own (with the layer's include roots); EXCLUDE_FROM_ALL leaves it out of the default build.
# Only the link's outcome is of use, so the object keeps no debug information.
# The sanitizers' runtimes leave their own symbols undefined in a shared object: their builds link
# no such check.
function(orv_add_link_check name)
  cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "LAYER" "SOURCES" ${ARGN})
  if(ORV_SANITIZE OR ORV_BUILD_FUZZ)
    return()
  endif()
  set(empty ${CMAKE_BINARY_DIR}/link-check/Empty.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "// A shared object needs one source; the layer's archive is its content.\n")
  set(exclude)
  if(ARG_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(${name} SHARED ${exclude} ${empty} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ORV_WARNINGS})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_LAYER}>")
  target_link_options(${name} PRIVATE LINKER:--no-undefined LINKER:--strip-debug)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link-check)
endfunction()

function(orv_add_tool name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORV_TOOLS_DIR})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
endfunction()

function(orv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orv_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORV_TOOLS_DIR="${ORV_TOOLS_DIR}"
    ORV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ORV_SEVEN_ZIP="${ORV_SEVEN_ZIP}")
  # Listed when built, not when CTest starts: a CTest run that lists a test program rewrites its test
  # file piece by piece, and another run on the same tree would read it half written.
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

function(orv_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE ORV_TOOLS_DIR="${ORV_TOOLS_DIR}")
endfunction()

# libFuzzer target, built only with ORV_BUILD_FUZZ (clang). scripts/fuzz.sh runs each for a bounded time
# in a scratch folder of its own.
if(ORV_BUILD_FUZZ)
  add_custom_target(orv_fuzz_all)
  set(ORV_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz/bin)
endif()
function(orv_add_fuzzer name)
  if(NOT ORV_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_definitions(${name} PRIVATE ORV_SEVEN_ZIP="${ORV_SEVEN_ZIP}")
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORV_FUZZ_DIR})
  add_dependencies(orv_fuzz_all ${name})
endfunction()
