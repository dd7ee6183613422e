# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix
# thread variant: Qt and the standard library's threads need it).
# MORVASK_WIN_SDK (a cache variable or the environment) names the folder
# scripts/setup --windows installed Qt, OpenCV and their libraries into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVASK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVASK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVASK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVASK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MORVASK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MORVASK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT MORVASK_WIN_SDK AND DEFINED ENV{MORVASK_WIN_SDK})
    set(MORVASK_WIN_SDK $ENV{MORVASK_WIN_SDK})
endif()
set(MORVASK_WIN_SDK "${MORVASK_WIN_SDK}" CACHE PATH "Windows libraries built by scripts/setup --windows")
# try_compile projects see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVASK_WIN_SDK)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVASK_MINGW_TRIPLE})
if(MORVASK_WIN_SDK)
    list(APPEND CMAKE_FIND_ROOT_PATH ${MORVASK_WIN_SDK})
    list(APPEND CMAKE_PREFIX_PATH ${MORVASK_WIN_SDK})
    # pkg-config reads the Windows libraries' files only.
    set(ENV{PKG_CONFIG_LIBDIR} ${MORVASK_WIN_SDK}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
