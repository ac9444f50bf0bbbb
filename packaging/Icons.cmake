# The program's icon for the desktop's icon theme: the 32 x 32, 16-colour XPM drawn for the
# window, turned into PNGs at build time with ImageMagick. The larger sizes are whole-number
# enlargements with nearest-neighbour sampling, so the pixels stay sharp instead of blurring.
# Without the XPM or ImageMagick no icon is installed, and configuring says so.

set(VYN_ICON_XPM "" CACHE FILEPATH "The window's icon (XPM, 32 x 32) the installed PNG icons are made from; empty: the .xpm in src/app")
set(VYN_ICON_SIZES 32 64 128 256)

set(vyn_icon_source ${VYN_ICON_XPM})
if(NOT vyn_icon_source)
    file(GLOB vyn_icon_candidates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/app/*.xpm)
    list(SORT vyn_icon_candidates)
    list(LENGTH vyn_icon_candidates vyn_icon_count)
    if(vyn_icon_count GREATER 1)
        message(WARNING "Several icons in src/app (${vyn_icon_candidates}); set VYN_ICON_XPM to choose one")
    endif()
    if(vyn_icon_count GREATER 0)
        list(GET vyn_icon_candidates 0 vyn_icon_source)
    endif()
endif()

# Debian's name for ImageMagick 6 comes first: it is the real program wherever it exists.
find_program(VYN_IMAGEMAGICK NAMES convert-im6.q16 convert magick)

set(VYN_INSTALLED_ICON_SIZES "")
if(TARGET vyn AND vyn_icon_source AND VYN_IMAGEMAGICK)
    set(vyn_icon_pngs "")
    foreach(size ${VYN_ICON_SIZES})
        set(png ${VYN_PACKAGING_BINARY_DIR}/icons/${size}x${size}/vyn.png)
        # -strip and the excluded chunks leave out times and comments: the same XPM always
        # gives the same bytes.
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${VYN_PACKAGING_BINARY_DIR}/icons/${size}x${size}
            COMMAND ${VYN_IMAGEMAGICK} ${vyn_icon_source} -strip -define png:exclude-chunks=date,time
                    -filter point -resize ${size}x${size} PNG32:${png}
            DEPENDS ${vyn_icon_source}
            COMMENT "Making the ${size}x${size} icon"
            VERBATIM)
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        list(APPEND vyn_icon_pngs ${png})
    endforeach()
    add_custom_target(vyn_icons ALL DEPENDS ${vyn_icon_pngs})
    set(VYN_INSTALLED_ICON_SIZES ${VYN_ICON_SIZES})
elseif(TARGET vyn)
    message(WARNING "No icon is installed: the window's icon (an .xpm in src/app) or ImageMagick's convert is missing")
endif()
