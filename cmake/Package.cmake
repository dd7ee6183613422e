# The Debian package (cpack -G DEB, or the "package" target): the install
# tree under /opt/morvask, laid out as the build's bin/ folder, where each
# deliverable finds the next through RUNPATH $ORIGIN; the desktop entry for
# plate_host in /usr/share/applications. Library dependencies come from
# dpkg-shlibdeps; what is loaded at run time without being linked is listed.
# On Windows, the installer (NSIS): the same folder under Program Files.

# Packaging takes what the build made; it does not build the whole project
# first (that check alone costs half a minute), so build before packaging.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/PackageWindows.cmake)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME morvask-ocr)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Licence-plate capture plug-in with its plate engine and host programs")
    set(CPACK_PACKAGE_DESCRIPTION
        "Morvask_OCR.morvaskx, the built-in plate engine (libopenalpr.so.2 with openalpr.conf and runtime_data), plate_host and plate_read, in /opt/morvask.")
    set(CPACK_PACKAGING_INSTALL_PREFIX ${MORVASK_INSTALL_DIR})
    set(CPACK_PACKAGE_CONTACT "Morvask OCR developers <ocr@morvask.invalid>")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION misc)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The project's own libraries lie beside the programs: not looked up in
    # Debian's library index.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${MORVASK_INSTALL_DIR})
    # Loaded at run time: Qt's platform plug-ins (offscreen for plate_read, xcb
    # for plate_host).
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    # One package holding the programs, the engine and the desktop entry, which
    # a plain "cmake --install" leaves out.
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENTS_ALL Unspecified engine desktop)
endif()
set(CPACK_THREADS 2)
include(CPack)
