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

# quillmere_test_printers(<target>)
# Includes the one printer header first in every source of a test program, so
# that no source can compare Qt strings without it (see the header).
function(quillmere_test_printers target)
    target_compile_options(${target} PRIVATE
        -include "${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h")
endfunction()

# quillmere_add_test(<name> LABEL <label> SOURCES <files>... [LIBS <targets>...]
#                    [ENVIRONMENT <VAR=value>...] [GUI] [WIDGETS])
# A GoogleTest program whose cases CTest discovers when it runs them, labelled
# with the subsystem folder so `ctest -L audio` runs one subsystem.
# Parameterised cases are named by their suite's name generator; the printed
# parameter stays out of the CTest name (without a PrintTo it is the value's
# memory bytes, different on every discovery).
function(quillmere_add_test name)
    cmake_parse_arguments(ARG "GUI;WIDGETS" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE ${QUILLMERE_WARNINGS})
    quillmere_test_printers(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Core Qt6::Test)
    if(ARG_GUI OR ARG_WIDGETS)
        target_compile_definitions(${name} PRIVATE QUILLMERE_TEST_GUI=1)
        target_link_libraries(${name} PRIVATE Qt6::Gui)
    endif()
    # Widgets need a QApplication rather than a QGuiApplication.
    if(ARG_WIDGETS)
        target_compile_definitions(${name} PRIVATE QUILLMERE_TEST_WIDGETS=1)
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
    endif()
    target_compile_definitions(${name} PRIVATE
        QUILLMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QUILLMERE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES
        PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT 300)
endfunction()

# quillmere_embed_text(<target> HEADER <name.h> NAMESPACE <ns> ENTRIES <symbol>=<file>...)
# Generates <build>/generated/<name.h> from the files (paths relative to the
# current source folder) and makes it includable by <target> only.
function(quillmere_embed_text target)
    cmake_parse_arguments(ARG "" "HEADER;NAMESPACE" "ENTRIES" ${ARGN})
    set(out_dir "${CMAKE_BINARY_DIR}/generated")
    set(output "${out_dir}/${ARG_HEADER}")
    set(entries "")
    set(files "")
    foreach(entry IN LISTS ARG_ENTRIES)
        string(REGEX REPLACE "^([^=]+)=(.*)$" "\\1" symbol "${entry}")
        string(REGEX REPLACE "^([^=]+)=(.*)$" "\\2" file "${entry}")
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND entries "${symbol}=${file}")
        list(APPEND files "${file}")
    endforeach()
    string(REPLACE ";" "|" entries_arg "${entries}")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DNAMESPACE=${ARG_NAMESPACE}"
                "-DENTRIES=${entries_arg}" -P "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
        DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
        COMMENT "Embedding ${ARG_HEADER}"
        VERBATIM)
    target_sources(${target} PRIVATE "${output}")
    target_include_directories(${target} PRIVATE "${out_dir}")
endfunction()
