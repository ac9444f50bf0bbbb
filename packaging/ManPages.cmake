# The manual pages: written by hand in packaging/man/, given the project's version at configure
# time and gzipped at build time (as Debian keeps them), then installed into man1.
# Without gzip the plain pages are installed; man reads either.

find_program(VYN_GZIP gzip)

set(VYN_MAN_PAGES vyn-convert.1)
if(TARGET vyn)
    list(APPEND VYN_MAN_PAGES vyn.1)
endif()

set(vyn_installed_man_pages "")
foreach(page ${VYN_MAN_PAGES})
    set(plain ${VYN_PACKAGING_BINARY_DIR}/man/${page})
    configure_file(${VYN_PACKAGING_DIR}/man/${page}.in ${plain} @ONLY)
    if(VYN_GZIP)
        # -n leaves the name and time out of the archive, so the same page gives the same bytes.
        add_custom_command(OUTPUT ${plain}.gz
            COMMAND ${VYN_GZIP} -9 -n -k -f ${plain}
            DEPENDS ${plain}
            COMMENT "Compressing manual page ${page}"
            VERBATIM)
        list(APPEND vyn_installed_man_pages ${plain}.gz)
    else()
        list(APPEND vyn_installed_man_pages ${plain})
    endif()
endforeach()

add_custom_target(vyn_man_pages ALL DEPENDS ${vyn_installed_man_pages})
install(FILES ${vyn_installed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
