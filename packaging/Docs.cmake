# The manual pages and the changelog. The pages are written by hand in packaging/man/ and given
# the project's version at configure time; the changelog is kept by hand in packaging/. Both are
# gzipped at build time (as Debian keeps them) and installed into man1 and the doc folder.
# Without gzip they are installed plain; man and people read either.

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

# The package's changelog, kept by hand in packaging/, travels the same way into the doc folder.
set(vyn_changelog ${VYN_PACKAGING_BINARY_DIR}/changelog)
configure_file(${VYN_PACKAGING_DIR}/changelog ${vyn_changelog} COPYONLY)
if(VYN_GZIP)
    add_custom_command(OUTPUT ${vyn_changelog}.gz
        COMMAND ${VYN_GZIP} -9 -n -k -f ${vyn_changelog}
        DEPENDS ${vyn_changelog}
        COMMENT "Compressing the changelog"
        VERBATIM)
    set(vyn_changelog ${vyn_changelog}.gz)
endif()

add_custom_target(vyn_docs ALL DEPENDS ${vyn_installed_man_pages} ${vyn_changelog})
install(FILES ${vyn_installed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${vyn_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vyn)
