# One INTERFACE target carries the language standard, warnings and strict Qt
# defines; every target of the project links it.
add_library(morvask_common INTERFACE)
target_compile_features(morvask_common INTERFACE cxx_std_20)
target_compile_options(morvask_common INTERFACE -Wall -Wextra)
target_compile_definitions(morvask_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER)

set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(MORVASK_SANITIZE)
    target_compile_options(morvask_common INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(morvask_common INTERFACE -fsanitize=address,undefined)
    # Every program carries the sanitizer defaults it needs, however it is run.
    target_sources(morvask_common INTERFACE
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp>)
endif()

# Every target instrumented for the fuzzer's coverage; only the fuzz targets
# link the fuzzer itself (tests/fuzz).
if(MORVASK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "MORVASK_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    target_compile_options(morvask_common INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(morvask_common INTERFACE -fsanitize=address,undefined)
endif()

# Puts a deliverable into the shared output folder, where each finds the
# next through RUNPATH $ORIGIN (a program finds the plug-in, the plug-in
# finds the engine), like a Windows program finds DLLs beside itself.
function(morvask_deliverable target)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${MORVASK_OUTPUT_DIR}
        LIBRARY_OUTPUT_DIRECTORY ${MORVASK_OUTPUT_DIR}
        BUILD_RPATH "$ORIGIN"
        INSTALL_RPATH "$ORIGIN")
    if(NOT WIN32)
        target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
    endif()
endfunction()
