# Helpers that keep every module's CMakeLists short and alike.
#
#   ironpaw_library(NAME name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#       A static library whose public headers live in <dir>/include and whose
#       private sources and headers live in <dir>/src.
#   ironpaw_test(NAME name SOURCES ... LIBS ...)
#       A GoogleTest executable registered with CTest (tests are discovered per case).
#   ironpaw_link_all_types(target)
#       Links every module library whole: executables that load authored content need them all.
#   ironpaw_link_whole(target lib ...)
#       Links libraries whole, so the type registrations beside the classes survive the linker.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 at -O3 reports out-of-bounds and overlapping copies inside std::string and std::vector
    # that cannot happen (-Wrestrict, -Wstringop-*).
    set(IRONPAW_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-restrict
        -Wno-stringop-overread -Wno-stringop-overflow -Werror)
    if(IRONPAW_SANITIZE)
        # The sanitizers' instrumentation makes GCC see uninitialised values inside std::variant
        # that are not there.
        list(APPEND IRONPAW_WARNINGS -Wno-maybe-uninitialized)
    endif()
else()
    set(IRONPAW_WARNINGS -Wall -Wextra -Wpedantic -Wshadow-uncaptured-local -Wnon-virtual-dtor -Werror)
    if(IRONPAW_SANITIZE)
        # Only clang's undefined-behaviour sanitizer checks float-to-integer conversions that
        # overflow; named on its own so that it stays on, and stops the run, whatever the group holds.
        add_compile_options(-fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
        add_link_options(-fsanitize=float-cast-overflow)
    endif()
endif()

function(ironpaw_library)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${ARG_NAME}
        PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_options(${ARG_NAME} PRIVATE ${IRONPAW_WARNINGS})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    # Executables that load authored content link every library whole (see IRONPAW_TYPE_LIBRARIES).
    set_property(GLOBAL APPEND PROPERTY IRONPAW_TYPE_LIBRARIES ${ARG_NAME})
endfunction()

function(ironpaw_link_whole target)
    foreach(lib IN LISTS ARGN)
        # The archive is loaded whole ahead of the libraries; the plain link brings its own
        # dependencies and the build order.
        target_link_libraries(${target} PRIVATE ${lib})
        target_link_options(${target} PRIVATE
            "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
    endforeach()
endfunction()

function(ironpaw_test)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;WHOLE" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_compile_options(${ARG_NAME} PRIVATE ${IRONPAW_WARNINGS})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    # Shared helpers: #include "support/quiet_log.h", "support/near.h".
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(ARG_WHOLE)
        ironpaw_link_whole(${ARG_NAME} ${ARG_WHOLE})
    endif()
    target_compile_definitions(${ARG_NAME} PRIVATE
        IRONPAW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        IRONPAW_BIN_DIR="${PROJECT_BINARY_DIR}/bin")
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "IRONPAW_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

function(ironpaw_link_all_types target)
    get_property(libs GLOBAL PROPERTY IRONPAW_TYPE_LIBRARIES)
    ironpaw_link_whole(${target} ${libs})
endfunction()
