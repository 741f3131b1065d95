# Build helpers shared by every folder.

# Warnings for our own code only; third-party headers come in as SYSTEM.
add_library(tessellar_warnings INTERFACE)
target_compile_options(tessellar_warnings INTERFACE -Wall -Wextra -Werror)
# GCC 12 reports false -Wrestrict overlaps inside std::string at -O3 (GCC bug 105329): keep the
# warning visible, but do not fail the build on it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tessellar_warnings INTERFACE -Wno-error=restrict)
endif()

add_library(tessellar_sanitize INTERFACE)
if(TESSELLAR_SANITIZE STREQUAL "asan")
  # Test code leaves out the four checks that guard nearly every pointer access and member call:
  # in GoogleTest's macros and the templates a test instantiates they make the sanitized test
  # programs twice as costly to compile (a datamodel batch: 73 s and 47 MB of object code, 38 s
  # and 16 MB without them), which a two-core build cannot afford. The libraries and programs we
  # ship keep every check, and a null dereference in a test still stops it under AddressSanitizer.
  # Inline code of our headers that a test program instantiates too is linked from the test's copy.
  set(test_code "$<BOOL:$<TARGET_PROPERTY:TESSELLAR_TEST_CODE>>")
  target_compile_options(tessellar_sanitize INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
    "$<${test_code}:-fno-sanitize=alignment,null,vptr,pointer-overflow>")
  # Each memory access checked by a call into the run time rather than by a check written out in
  # place: the same checks, but the compiler has a fraction of the branches to lay out and
  # allocate registers for, which is most of what it spends on our sanitized test code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(tessellar_sanitize INTERFACE --param=asan-instrumentation-with-call-threshold=0)
  endif()
  target_link_options(tessellar_sanitize INTERFACE -fsanitize=address,undefined)
elseif(TESSELLAR_SANITIZE STREQUAL "tsan")
  target_compile_options(tessellar_sanitize INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tessellar_sanitize INTERFACE -fsanitize=thread)
elseif(NOT TESSELLAR_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "TESSELLAR_SANITIZE must be none, asan or tsan")
endif()

# The counts are named after each object's path within the build tree, so that the tree that
# counted and the tree that uses them may lie apart.
if(TESSELLAR_PROFILE STREQUAL "generate")
  add_compile_options(-fprofile-generate=${TESSELLAR_PROFILE_DIR} -fprofile-prefix-path=${PROJECT_BINARY_DIR}
                      -fprofile-update=prefer-atomic)
  add_link_options(-fprofile-generate=${TESSELLAR_PROFILE_DIR})
  # The counting code makes GCC 12 see overflows that are not there (-Wstringop-overflow); this
  # build only runs to count.
  target_compile_options(tessellar_warnings INTERFACE -Wno-error)
elseif(TESSELLAR_PROFILE STREQUAL "use")
  # Code the run did not reach is still optimised for speed; a source changed since the run falls
  # back to the ordinary optimisation, function by function.
  add_compile_options(-fprofile-use=${TESSELLAR_PROFILE_DIR} -fprofile-prefix-path=${PROJECT_BINARY_DIR}
                      -fprofile-partial-training -Wno-missing-profile -Wno-coverage-mismatch)
  # GCC reports "missing counts" for a changed function's callers with no option to turn off:
  # shown, they do not stop the build (the sanitized builds keep every warning an error).
  target_compile_options(tessellar_warnings INTERFACE -Wno-error)
elseif(NOT TESSELLAR_PROFILE STREQUAL "")
  message(FATAL_ERROR "TESSELLAR_PROFILE must be empty, generate or use")
endif()

# Our libraries register their types from static initialisers, so a consumer must keep
# every object file of them, referenced or not: link them whole.
# A folder's library is named after its path (audio/dsp -> audio_dsp). Decide by name, not by
# whether the target exists yet, so that the order of the folders cannot change how a library is
# linked (CMake refuses one library linked both whole and plain).
function(tessellar_link target scope)
  set(ours "")
  foreach(folder IN LISTS TESSELLAR_FOLDERS)
    string(REPLACE "/" "_" name "${folder}")
    list(APPEND ours ${name})
  endforeach()
  foreach(lib IN LISTS ARGN)
    if(lib IN_LIST ours)
      target_link_libraries(${target} ${scope} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    else()
      target_link_libraries(${target} ${scope} ${lib})
    endif()
  endforeach()
endfunction()

# tessellar_library(<name> [RECURSE] [DEPENDS libs...] [PRIVATE_DEPENDS libs...])
# One static library from the *.cpp files of the calling folder (and of its sub-folders with
# RECURSE, for subsystems that group their classes in folders).
function(tessellar_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  set(glob GLOB)
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(${glob} headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    # A subsystem whose first classes are still headers only.
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    tessellar_link(${name} INTERFACE ${ARG_DEPENDS} ${ARG_PRIVATE_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  # As for the tests: batches of files make a clean build several times cheaper, at the price of
  # file-local names (anonymous namespaces, statics, macros) that must not clash within a library.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TESSELLAR_UNITY_LIBS}
                        UNITY_BUILD_BATCH_SIZE ${TESSELLAR_UNITY_LIBS_BATCH})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE tessellar_warnings)
  target_link_libraries(${name} PUBLIC tessellar_sanitize)
  tessellar_link(${name} PUBLIC ${ARG_DEPENDS})
  tessellar_link(${name} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# tessellar_room(<library>): the sources of the calling folder join the library of the subsystem
# it is a room of (a subsystem whose folders part what it holds: see scripting/CMakeLists.txt).
function(tessellar_room library)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  target_sources(${library} PRIVATE ${sources})
endfunction()

# tessellar_testing_library(<name> SOURCES files... [DEPENDS libs...])
# A stand-in's test hooks (the seams that change what it does, and what tests read back of it),
# for test programs, benchmarks and build tools: the programs and bundles we ship never link it,
# and tessellar_shipped_symbols_test checks that none of its symbols is in them.
function(tessellar_testing_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE tessellar_warnings ${ARG_DEPENDS} PUBLIC tessellar_sanitize)
  set_property(GLOBAL APPEND PROPERTY TESSELLAR_TESTING_LIBRARIES ${name})
endfunction()

# The environment variables of our own that a user may set (the README lists them with what they
# do): a shipped program or bundle that reads another is reading a test's switch.
set(TESSELLAR_USER_ENVIRONMENT TESSELLAR_HEADLESS)

# tessellar_shipped_symbols_test(targets...): a test that fails when one of the given programs or
# bundles defines a ...ForTesting function or a symbol of a test-only library, or names an
# environment variable of ours that is not in TESSELLAR_USER_ENVIRONMENT. Call it once every
# test-only library is defined.
function(tessellar_shipped_symbols_test)
  get_property(libraries GLOBAL PROPERTY TESSELLAR_TESTING_LIBRARIES)
  set(binaries "")
  foreach(target IN LISTS ARGN)
    list(APPEND binaries "$<TARGET_FILE:${target}>")
  endforeach()
  set(archives "")
  foreach(library IN LISTS libraries)
    list(APPEND archives "$<TARGET_FILE:${library}>")
  endforeach()
  set(lists "${CMAKE_CURRENT_BINARY_DIR}/ShippedSymbols.cmake")
  file(GENERATE OUTPUT "${lists}" CONTENT "set(BINARIES \"${binaries}\")\nset(ARCHIVES \"${archives}\")\nset(USER_ENVIRONMENT \"${TESSELLAR_USER_ENVIRONMENT}\")\n")
  add_test(NAME shipped_binaries_hold_no_test_hooks
           COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DLISTS=${lists}"
                   -P "${PROJECT_SOURCE_DIR}/cmake/CheckShippedSymbols.cmake")
  set_tests_properties(shipped_binaries_hold_no_test_hooks PROPERTIES LABELS unit)
endfunction()

# tessellar_place_script_checker(<target>): the program finds the script checker and its keeper
# beside itself, as a bundle's executable does (scripting/checker/ScriptChecker.h): links to them in the
# program's folder.
# A program and its _threads twin share a folder and may be linked at once: ln replaces a link
# already there in one step, where CMake's create_symlink removes it first and then fails when the
# other program's step made it again in between.
function(tessellar_place_script_checker target)
  add_dependencies(${target} tessellar-script-check tessellar-process-keeper)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ln -sfn "$<TARGET_FILE:tessellar-script-check>" "$<TARGET_FILE_DIR:${target}>/tessellar-script-check"
    COMMAND ln -sfn "$<TARGET_FILE:tessellar-process-keeper>" "$<TARGET_FILE_DIR:${target}>/tessellar-process-keeper"
    VERBATIM)
endfunction()

# tessellar_place_gl_renderer(<target> [PROBE]): the program finds the renderer of 3D views beside
# itself (scripting/glrender/GLRenderClient.h); with PROBE also its build with a probe, which tests
# put in the renderer's place.
function(tessellar_place_gl_renderer target)
  set(programs tessellar-gl-render)
  if("PROBE" IN_LIST ARGN)
    list(APPEND programs tessellar-gl-render-probe)
  endif()
  foreach(program IN LISTS programs)
    add_dependencies(${target} ${program})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ln -sfn "$<TARGET_FILE:${program}>" "$<TARGET_FILE_DIR:${target}>/${program}"
      VERBATIM)
  endforeach()
endfunction()

# tessellar_place_script_checker_probe(<target>): the test program also finds, beside itself, the
# checker built with a probe of its system-call filter (scripting/checker), which tests put in the
# real checker's place.
function(tessellar_place_script_checker_probe target)
  add_dependencies(${target} tessellar-script-check-probe)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ln -sfn "$<TARGET_FILE:tessellar-script-check-probe>"
            "$<TARGET_FILE_DIR:${target}>/tessellar-script-check-probe"
    VERBATIM)
endfunction()

# What every test program's environment holds besides its shard. Mesa finds its shader cache
# through the account database, not $HOME: the tests keep out of the user's own cache.
set(TESSELLAR_TEST_ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true;MESA_GLSL_CACHE_DISABLE=true")

# tessellar_tests(<name> [RECURSE] LIBS libs...)
# Test programs from the calling folder (and its sub-folders with RECURSE): files ending in
# ThreadsTest.cpp go to <name>_threads (label "threads", run under ThreadSanitizer too), the other
# *Test.cpp files to <name>.
function(tessellar_tests name)
  cmake_parse_arguments(ARG "RECURSE" "" "LIBS;SOURCES" ${ARGN})
  set(glob GLOB)
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  file(${glob} threaded CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*ThreadsTest.cpp")
  set(plain ${all})
  if(threaded)
    list(REMOVE_ITEM plain ${threaded})
  endif()
  foreach(kind plain threaded)
    if(NOT ${kind})
      continue()
    endif()
    set(exe ${name})
    set(labels unit)
    if(kind STREQUAL "threaded")
      set(exe ${name}_threads)
      set(labels threads)
    endif()
    # Every program turns Mesa's shader cache off for itself (support/ShaderCacheOff.cpp), also when
    # started by hand.
    add_executable(${exe} ${${kind}} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/support/ShaderCacheOff.cpp")
    target_link_libraries(${exe} PRIVATE tessellar_warnings tessellar_sanitize GTest::gtest GTest::gmock
                          GTest::gtest_main Threads::Threads)
    target_include_directories(${exe} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    tessellar_link(${exe} PRIVATE ${ARG_LIBS})
    # Exported symbols let modules opened by a test (fixtures) reach the framework in the test program.
    set_target_properties(${exe} PROPERTIES ENABLE_EXPORTS ON TESSELLAR_TEST_CODE ON)
    # Test files are many and small beside GoogleTest's headers: compiling them in batches keeps a
    # clean build within reach of a two-core machine. Files of one program share a translation unit
    # then, so names in their anonymous namespaces must not clash (shared values live in support/).
    # Every batch generates again the inline and template code (GoogleTest, std::string, our
    # containers) that the program's other batches generate too, so fewer, larger batches cost less
    # compile time: batches of sixteen took a sixth less compile CPU than batches of eight (three
    # programs compiled side by side), and no compile job grew past 2.5 GB.
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ${TESSELLAR_UNITY_TESTS}
                          UNITY_BUILD_BATCH_SIZE ${TESSELLAR_UNITY_TESTS_BATCH})
    # -pthread everywhere: some libraries bring it (and its _REENTRANT) through pkg-config, and the
    # shared header is only taken by programs compiled with the same macros.
    target_compile_options(${exe} PRIVATE -pthread)
    # Optimised, GCC 12 reports false memcpy bounds inside inlined std::string concatenation, which
    # test code does a lot of, and takes a fixture pointing at a test's own local records for a
    # dangling pointer: keep the warnings visible there, but do not fail the build on them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${exe} PRIVATE
        "$<$<NOT:$<CONFIG:Debug>>:-Wno-error=stringop-overflow;-Wno-error=stringop-overread;-Wno-error=array-bounds;-Wno-error=dangling-pointer>")
    endif()
    target_precompile_headers(${exe} REUSE_FROM tessellar_test_pch)
    target_compile_definitions(${exe} PRIVATE
      TESSELLAR_FIXTURES_DIR="${PROJECT_BINARY_DIR}/tests/fixtures"
      TESSELLAR_FIXTURES_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    if(TARGET tessellar_fixtures)
      add_dependencies(${exe} tessellar_fixtures)
    endif()
    tessellar_place_script_checker(${exe})
    if(name STREQUAL "scripting_tests" OR name STREQUAL "host_tests")
      tessellar_place_script_checker_probe(${exe})
      tessellar_place_gl_renderer(${exe} PROBE)
    else()
      tessellar_place_gl_renderer(${exe})
    endif()
    # A few shards per program rather than one process per test case: process start-up under the
    # sanitizers costs more than most tests.
    set(shards 4)
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${exe}/${shard} COMMAND ${exe} --gtest_brief=1
               WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
      # Tests make the displays they use: the display of a desktop session the suite is run from
      # must not reach them.
      set_tests_properties(${exe}/${shard} PROPERTIES LABELS "${labels}"
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};${TESSELLAR_TEST_ENVIRONMENT}"
        ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
    endforeach()
  endforeach()
endfunction()

# tessellar_bench(<name> LIBS libs...): one Google Benchmark program from the folder's *Bench.cpp.
function(tessellar_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Bench.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_bench ${sources} "${PROJECT_SOURCE_DIR}/bench/BenchHome.cpp")
  set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
  # The allocation and lock counters of the tests, for the benchmarks that report what a path allocates.
  target_link_libraries(${name}_bench PRIVATE tessellar_warnings benchmark::benchmark benchmark::benchmark_main
                        Threads::Threads tessellar_alloc_hook)
  add_dependencies(tessellar_benchmarks ${name}_bench)
  tessellar_place_script_checker(${name}_bench)
  tessellar_place_gl_renderer(${name}_bench)
  target_include_directories(${name}_bench PRIVATE "${PROJECT_SOURCE_DIR}")
  tessellar_link(${name}_bench PRIVATE ${ARG_LIBS})
endfunction()
