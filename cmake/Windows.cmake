# The Windows build, cross-compiled with mingw-w64 (cmake/mingw-w64.cmake)
# against the libraries scripts/setup --windows made: the DLLs and Qt
# plug-ins the programs need are copied beside them in the output folder
# (there is no windeployqt here) and installed with them; tests and the
# build-time tools run under Wine.

if(NOT MORVASK_WIN_SDK)
    # Qt6_DIR is <sdk>/lib/cmake/Qt6.
    cmake_path(GET Qt6_DIR PARENT_PATH MORVASK_WIN_SDK)
    cmake_path(GET MORVASK_WIN_SDK PARENT_PATH MORVASK_WIN_SDK)
    cmake_path(GET MORVASK_WIN_SDK PARENT_PATH MORVASK_WIN_SDK)
endif()

# The DLLs every program needs: Qt, OpenCV, the mingw run-time. Qt Test is
# for the tests only.
file(GLOB MORVASK_WIN_DLLS ${MORVASK_WIN_SDK}/bin/*.dll)
file(COPY ${MORVASK_WIN_DLLS} DESTINATION ${MORVASK_OUTPUT_DIR})
list(FILTER MORVASK_WIN_DLLS EXCLUDE REGEX "/Qt6Test\\.dll$")
install(FILES ${MORVASK_WIN_DLLS} DESTINATION .)

# Qt's plug-ins, in the folders beside the program where Qt looks for them:
# the windows platform (and offscreen for plate_read), JPEG pictures, the
# native style, TLS through Schannel.
foreach(plugin platforms/qwindows platforms/qoffscreen imageformats/qjpeg styles/qwindowsvistastyle
               tls/qschannelbackend)
    set(file ${MORVASK_WIN_SDK}/plugins/${plugin}.dll)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "The Windows libraries lack the Qt plug-in ${plugin}: run scripts/setup --windows")
    endif()
    cmake_path(GET plugin PARENT_PATH folder)
    file(COPY ${file} DESTINATION ${MORVASK_OUTPUT_DIR}/${folder})
    install(FILES ${file} DESTINATION ${folder})
endforeach()

# Windows programs run by CTest go through Wine, each in a fresh prefix
# copied from the build's pristine one, finding the DLLs in the SDK's bin/
# and the project's runtime library in lib/; the offscreen platform finds
# its fonts in fonts/.
set(MORVASK_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(MORVASK_WIN_FONTS ${CMAKE_BINARY_DIR}/fonts)
file(GLOB fonts /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/liberation/*.ttf)
file(COPY ${fonts} DESTINATION ${MORVASK_WIN_FONTS})
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env MORVASK_WINE_PREFIX=${MORVASK_WINE_PREFIX} MORVASK_WIN_SDK=${MORVASK_WIN_SDK}
    MORVASK_WIN_LIB=${CMAKE_BINARY_DIR}/lib MORVASK_WIN_FONTS=${MORVASK_WIN_FONTS}
    ${CMAKE_SOURCE_DIR}/scripts/windows/wine-run)
