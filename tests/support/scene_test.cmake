# ironpaw_scene_test(NAME target SOURCE file.cpp)
#     A GoogleTest executable that plays one of the game's real scenes (support/scene_fixture.h):
#     every module library linked whole, the repository root as IRONPAW_SOURCE_DIR, and the cases
#     discovered one by one.
include_guard(GLOBAL)

function(ironpaw_scene_test)
    cmake_parse_arguments(ARG "" "NAME;SOURCE" "" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCE})
    target_compile_options(${ARG_NAME} PRIVATE ${IRONPAW_WARNINGS})
    target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest GTest::gtest_main)
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${ARG_NAME} PRIVATE IRONPAW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # Deferred to the end of the configure, when every module library has been declared, whichever
    # folder is read first. A deferred call reads its arguments when it runs, so the name is written
    # into it now.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL ironpaw_link_all_types [[${ARG_NAME}]])")
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60)
endfunction()
