# quillmere_add_library(<name> <folder> [DEPS <targets>...])
# One static library per subsystem folder; every .cpp in the folder belongs to it.
function(quillmere_add_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE ${QUILLMERE_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()

# quillmere_add_test(<name> LABEL <label> SOURCES <files>... [LIBS <targets>...]
#                    [ENVIRONMENT <VAR=value>...] [GUI])
# A GoogleTest program whose cases CTest discovers when it runs them, labelled
# with the subsystem folder so `ctest -L audio` runs one subsystem.
function(quillmere_add_test name)
    cmake_parse_arguments(ARG "GUI" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE ${QUILLMERE_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Core)
    if(ARG_GUI)
        target_compile_definitions(${name} PRIVATE QUILLMERE_TEST_GUI=1)
        target_link_libraries(${name} PRIVATE Qt6::Gui)
    endif()
    target_compile_definitions(${name} PRIVATE
        QUILLMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QUILLMERE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT 300)
endfunction()
