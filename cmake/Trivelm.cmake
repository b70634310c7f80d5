# Helpers shared by the folders' CMakeLists.txt files.

# trivelm_library(NAME SOURCES ... LIBS ...): a static library of one source folder.
function(trivelm_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# What the sanitizers are told in every test (and in the programs a test starts, which inherit it):
# each report ends the program with a failure, with the calls that led to it.
if(TRIVELM_SANITIZE)
    set(TRIVELM_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# trivelm_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT S] [STALL_LIMIT S]): one GoogleTest
# executable registered with ctest. Every test runs on Qt's offscreen platform with its own empty settings
# directory. STALL_LIMIT replaces the watchdog's limit (tests/support/watchdog.h) for a program whose own
# bounded waits are longer.
function(trivelm_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;STALL_LIMIT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # Symbols exported: the watchdog names the functions where a test stopped.
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} trivelm_testsupport GTest::gtest GTest::gmock)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(environment QT_QPA_PLATFORM=offscreen TRIVELM_BUILD_DIR=${CMAKE_BINARY_DIR}
        TRIVELM_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${TRIVELM_SANITIZER_ENVIRONMENT})
    if(ARG_STALL_LIMIT)
        list(APPEND environment TRIVELM_STALL_LIMIT_S=${ARG_STALL_LIMIT})
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "${environment}")
endfunction()

# trivelm_ship(FILE ...): copy files that the program reads from its own folder beside it.
function(trivelm_ship)
    foreach(f ${ARGN})
        get_filename_component(fname ${f} NAME)
        configure_file(${f} ${TRIVELM_BIN_DIR}/${fname} COPYONLY)
    endforeach()
endfunction()
