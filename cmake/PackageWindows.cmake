# The Windows installer, MorvaskOCR-<version>-setup.exe (cpack -G NSIS):
# the build's bin/ folder installed into C:\Program Files\MORVASK\PLUGINS\OCR,
# where the plug-in looks for the engine by default; a Start-menu entry for
# plate_host; the settings folder created. The uninstaller removes the
# programs and leaves the settings and the evidence pictures.

set(CPACK_GENERATOR NSIS)
# A 64-bit installer, like what it installs (and runnable by 64-bit Wine).
# CPack has no setting for makensis' target; the line after the compressor
# is the script's only early place for it.
set(CPACK_NSIS_COMPRESSOR "lzma\n  Target amd64-unicode")
set(CPACK_PACKAGE_NAME MorvaskOCR)
set(CPACK_PACKAGE_VENDOR MORVASK)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Licence-plate capture plug-in with its plate engine and host programs")
set(CPACK_PACKAGE_FILE_NAME MorvaskOCR-${PROJECT_VERSION}-setup)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "MORVASK\\\\PLUGINS\\\\OCR")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY MorvaskOCR)
set(CPACK_NSIS_PACKAGE_NAME "Morvask OCR")
set(CPACK_NSIS_DISPLAY_NAME "Morvask OCR ${PROJECT_VERSION}")
set(CPACK_NSIS_MENU_LINKS plate_host.exe "Morvask OCR - plate_host")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "CreateDirectory 'C:\\\\MORVASK\\\\PLUGINS\\\\CALDERN\\\\OCR'")
# The programs, the engine and its data; not the desktop entry of Linux.
set(CPACK_COMPONENTS_ALL Unspecified engine)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_NSIS_COMPONENT_INSTALL OFF)
