# What set-up brought from the npm registry (see scripts/setup.sh).

# quillmere_npm_package_dir(<var> <name>): the folder set-up unpacked the
# package into, for the version pinned in scripts/npm-packages.txt, so that a
# new pin needs no second edit here.
set(QUILLMERE_NPM_PACKAGES "${PROJECT_SOURCE_DIR}/scripts/npm-packages.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUILLMERE_NPM_PACKAGES}")
function(quillmere_npm_package_dir out name)
    file(STRINGS "${QUILLMERE_NPM_PACKAGES}" lines REGEX "^${name}@[^ ]+ ")
    list(LENGTH lines count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "${name} is not pinned exactly once in ${QUILLMERE_NPM_PACKAGES}")
    endif()
    string(REGEX REPLACE " .*" "" folder "${lines}")
    # "@scope/name@1.0" -> "scope-name-1.0", as scripts/fetch-deps.sh names it.
    string(REGEX REPLACE "^@" "" folder "${folder}")
    string(REGEX REPLACE "^([^/]*)/" "\\1-" folder "${folder}")
    string(REGEX REPLACE "^([^@]*)@" "\\1-" folder "${folder}")
    set(${out} "${QUILLMERE_DEPS_DIR}/npm/${folder}" PARENT_SCOPE)
endfunction()


# whisper.cpp, built once into the cache as static libraries. Imported by
# hand: only the detector API is used, and this avoids the installed package
# config's assumptions about the prefix.
set(QUILLMERE_WHISPER_PREFIX "${QUILLMERE_DEPS_DIR}/whisper")
find_path(WHISPER_INCLUDE_DIR whisper.h PATHS "${QUILLMERE_WHISPER_PREFIX}/include" NO_DEFAULT_PATH)
foreach(lib whisper ggml ggml-cpu ggml-base)
    string(MAKE_C_IDENTIFIER "${lib}" var)
    find_library(WHISPER_LIB_${var} NAMES "${lib}"
        PATHS "${QUILLMERE_WHISPER_PREFIX}/lib" "${QUILLMERE_WHISPER_PREFIX}/lib64" NO_DEFAULT_PATH)
    if(NOT WHISPER_LIB_${var})
        message(FATAL_ERROR "lib${lib} not found under ${QUILLMERE_WHISPER_PREFIX}: run scripts/setup.sh")
    endif()
endforeach()
add_library(quillmere_whisper INTERFACE)
target_include_directories(quillmere_whisper SYSTEM INTERFACE "${WHISPER_INCLUDE_DIR}")
target_link_libraries(quillmere_whisper INTERFACE
    "${WHISPER_LIB_whisper}" "${WHISPER_LIB_ggml}" "${WHISPER_LIB_ggml_cpu}" "${WHISPER_LIB_ggml_base}"
    Threads::Threads ${CMAKE_DL_LIBS} m)

# sherpa-onnx's prebuilt C API. The package ships no header; the declarations
# live in src/audio/SherpaOnnxApi.h. libsherpa-onnx-c-api.so only finds
# libonnxruntime.so in its own folder, so both stay where set-up unpacked them
# and the program reaches them through its rpath.
quillmere_npm_package_dir(sherpa_package sherpa-onnx-linux-x64)
set(QUILLMERE_SHERPA_DIR "${sherpa_package}/package")
if(NOT EXISTS "${QUILLMERE_SHERPA_DIR}/libsherpa-onnx-c-api.so")
    message(FATAL_ERROR "sherpa-onnx not found under ${QUILLMERE_SHERPA_DIR}: run scripts/setup.sh")
endif()
add_library(quillmere_sherpa SHARED IMPORTED)
set_target_properties(quillmere_sherpa PROPERTIES
    IMPORTED_LOCATION "${QUILLMERE_SHERPA_DIR}/libsherpa-onnx-c-api.so"
    IMPORTED_NO_SONAME TRUE)
set(CMAKE_BUILD_RPATH "${QUILLMERE_SHERPA_DIR}")
list(APPEND CMAKE_INSTALL_RPATH "$ORIGIN/../lib/quillmere")

# The detector model, converted and checked by set-up, goes where the program
# looks for files shipped with it.
set(QUILLMERE_VAD_MODEL "${QUILLMERE_DEPS_DIR}/models/ggml-silero-v6.2.0.bin")
if(NOT EXISTS "${QUILLMERE_VAD_MODEL}")
    message(FATAL_ERROR "${QUILLMERE_VAD_MODEL} is missing: run scripts/setup.sh")
endif()
configure_file("${QUILLMERE_VAD_MODEL}" "${QUILLMERE_RESOURCES_DIR}/models/ggml-silero-v6.2.0.bin" COPYONLY)

# Tests and tools find GoogleTest and Google Benchmark from Debian.
find_package(GTest REQUIRED)
include(GoogleTest)
