# Shared build rules: warnings, sanitizers, the Wine test emulator and the test helpers.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

option(BL_SANITIZERS "Native build under ASan and UBSan" ON)

set(BL_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wshadow -Wno-missing-field-initializers)

if(BL_TARGET_WIN32)
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 UNICODE _UNICODE
                            __USE_MINGW_ANSI_STDIO=0)
    set(BL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE @ONLY)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
    # A wrapper that runs the same one as an unprivileged user.
    set(BL_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run-user.sh.in ${CMAKE_BINARY_DIR}/wine-run-user.sh
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE @ONLY)
elseif(BL_SANITIZERS)
    # Every native test runs under AddressSanitizer and UndefinedBehaviorSanitizer.
    set(BL_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${BL_SANITIZE})
    add_link_options(${BL_SANITIZE})
    # Coverage for the fuzzers: libFuzzer steers by the edges of the code under test, not only
    # of the harness. The sanitizer runtime supplies the hooks to programs that are no fuzzers.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
endif()

# The test framework: GoogleTest built from Debian's sources for either target.
function(bl_setup_test_framework)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()
# At file scope: the module keeps the path of its discovery script in a variable.
include(GoogleTest)

# bl_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [WIN32_ONLY]
#             [RESOURCE_LOCK <locks...>] [NO_MAIN] [UNPRIVILEGED])
# One test program; each of its tests runs in its own process. RESOURCE_LOCK names machine-wide
# state (registry keys, named kernel objects, environment) so CTest never runs two holders at once.
# UNPRIVILEGED runs the program under Wine as an ordinary Unix user (read-only files stay
# read-only), in a prefix of its own.
function(bl_add_test)
    cmake_parse_arguments(T "WIN32_ONLY;NO_MAIN;UNPRIVILEGED" "NAME" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
    if(T_WIN32_ONLY AND NOT BL_TARGET_WIN32)
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_compile_options(${T_NAME} PRIVATE ${BL_WARNINGS})
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    if(T_NO_MAIN)
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest)
    else()
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest_main)
    endif()
    if(T_UNPRIVILEGED AND BL_TARGET_WIN32)
        set_target_properties(${T_NAME} PROPERTIES
                              CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run-user.sh)
    endif()
    set(props LABELS unit)
    if(T_RESOURCE_LOCK)
        list(JOIN T_RESOURCE_LOCK "\\;" locks)
        list(APPEND props RESOURCE_LOCK "${locks}")
    endif()
    gtest_discover_tests(${T_NAME} TEST_PREFIX "${T_NAME}." DISCOVERY_TIMEOUT 120
                         DISCOVERY_MODE PRE_TEST
                         PROPERTIES ${props} TIMEOUT 120)
endfunction()

# bl_add_program(NAME <name> SOURCES <files...> [LIBS <targets...>]): a helper program that tests
# start as a second process, or a tool.
function(bl_add_program)
    cmake_parse_arguments(P "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${P_NAME} ${P_SOURCES})
    target_compile_options(${P_NAME} PRIVATE ${BL_WARNINGS})
    target_include_directories(${P_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
endfunction()

# bl_add_fuzzer(NAME <name> SOURCES <files...> [LIBS <targets...>] [RUNS <n>])
# Native only. With clang the target is a libFuzzer binary; CTest runs it for a fixed number of
# inputs from a fixed seed, starting from the committed seed corpus tests/fuzz/<name>/ (real inputs,
# required) with the dictionary tests/fuzz/<name>.dict where the format has keywords. New inputs
# and findings go to the build tree, never into the source tree. With another compiler a small
# driver feeds it fixed-seed random inputs. scripts/fuzz runs one target for longer.
function(bl_add_fuzzer)
    cmake_parse_arguments(F "" "NAME;RUNS" "SOURCES;LIBS" ${ARGN})
    if(BL_TARGET_WIN32)
        return()
    endif()
    set(seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/${F_NAME})
    if(NOT IS_DIRECTORY ${seeds})
        message(FATAL_ERROR "fuzz target ${F_NAME} has no seed corpus: commit a few real inputs "
                            "under tests/fuzz/${F_NAME}/")
    endif()
    if(NOT F_RUNS)
        set(F_RUNS 200000)
    endif()
    set_property(GLOBAL APPEND PROPERTY BL_FUZZERS ${F_NAME})
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE ${BL_WARNINGS})
    target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
        target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
        # Emptied before each run, so that every CTest run starts from the seeds alone and takes
        # the same time (scripts/fuzz keeps its own growing corpus in fuzz-corpus/).
        set(found ${CMAKE_BINARY_DIR}/fuzz-ctest/${F_NAME})
        set(findings ${CMAKE_BINARY_DIR}/fuzz-findings/${F_NAME})
        file(MAKE_DIRECTORY ${findings})
        set(arguments -runs=${F_RUNS} -seed=1 -max_len=4096 -artifact_prefix=${findings}/)
        # Optional: only formats with keywords have one (bl_check_fuzz_dictionaries catches a
        # dictionary whose name matches no target).
        if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/${F_NAME}.dict)
            list(APPEND arguments -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/${F_NAME}.dict)
        endif()
        list(APPEND arguments ${found} ${seeds})
        add_test(NAME fuzz.${F_NAME}
                 COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\""
                         fuzz ${found} $<TARGET_FILE:${F_NAME}> ${arguments})
    else()
        target_sources(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/random_driver.cpp)
        add_test(NAME fuzz.${F_NAME} COMMAND ${F_NAME} ${F_RUNS})
    endif()
    set_tests_properties(fuzz.${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# Called once every target is defined: a dictionary in tests/fuzz/ must belong to a fuzz target,
# so that a renamed target cannot lose its dictionary unnoticed.
function(bl_check_fuzz_dictionaries)
    if(BL_TARGET_WIN32)
        return()
    endif()
    get_property(fuzzers GLOBAL PROPERTY BL_FUZZERS)
    file(GLOB dictionaries ${CMAKE_SOURCE_DIR}/tests/fuzz/*.dict)
    foreach(dictionary ${dictionaries})
        get_filename_component(target ${dictionary} NAME_WE)
        if(NOT target IN_LIST fuzzers)
            message(FATAL_ERROR "tests/fuzz/${target}.dict belongs to no fuzz target")
        endif()
    endforeach()
endfunction()

# bl_add_benchmark(NAME <name> SOURCES <files...> [LIBS <targets...>])
# Built, never run by CTest: scripts/bench runs them (names *_bench or *_bench_*). Comparisons
# with a peer use tests/support/bench_compare.h; older programs Google Benchmark (linked
# natively) or tests/support/timing.h.
function(bl_add_benchmark)
    cmake_parse_arguments(B "NATIVE_ONLY;WIN32_ONLY" "NAME" "SOURCES;LIBS" ${ARGN})
    if((B_NATIVE_ONLY AND BL_TARGET_WIN32) OR (B_WIN32_ONLY AND NOT BL_TARGET_WIN32))
        return()
    endif()
    add_executable(${B_NAME} ${B_SOURCES})
    target_compile_options(${B_NAME} PRIVATE ${BL_WARNINGS})
    target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
    if(NOT BL_TARGET_WIN32)
        find_package(benchmark REQUIRED)
        target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark)
    endif()
    set_property(GLOBAL APPEND PROPERTY BL_BENCHMARKS ${B_NAME})
endfunction()

# bl_benchmark_peer(<benchmark> <package> <library target> <definition>)
# Links a benchmark with the peer it compares against and defines <definition> when the package
# is found. Without it the program must say which peer is missing and exit non-zero, which fails
# `scripts/bench --check`; the rest of the build goes on.
function(bl_benchmark_peer name package library definition)
    if(NOT TARGET ${name})
        return()
    endif()
    find_package(${package} QUIET)
    if(${package}_FOUND)
        target_link_libraries(${name} PRIVATE ${library})
        target_compile_definitions(${name} PRIVATE ${definition})
    endif()
endfunction()
