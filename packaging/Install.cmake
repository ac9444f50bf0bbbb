# What a Linux desktop expects beside the two programs: the menu entry, the icon, the manual
# pages, vyn-convert's shell completions and the licence notes, under any prefix, and the
# Debian package built from them.
# The programs themselves are installed by the install(TARGETS) rules beside their targets;
# the window's files are installed only when the window program is built.

set(VYN_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VYN_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

include(${VYN_PACKAGING_DIR}/Docs.cmake)
include(${VYN_PACKAGING_DIR}/Icons.cmake)
include(${VYN_PACKAGING_DIR}/Completions.cmake)

if(TARGET vyn)
    install(FILES ${VYN_PACKAGING_DIR}/vyn.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vyn)
# Debian looks for the licence under this name in every package's doc folder.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vyn
        RENAME copyright)

include(${VYN_PACKAGING_DIR}/Package.cmake)
