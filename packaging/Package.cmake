# The Debian package: `cpack -G DEB` in a build folder makes vyn_<version>_<arch>.deb from what
# `cmake --install` puts under /usr. dpkg-shlibdeps (dpkg-dev) finds the libraries the two
# programs link; what they load only at run time is named here.

set(VYN_PACKAGE_MAINTAINER "The Vyn developers <vyn@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME vyn)
set(CPACK_PACKAGE_VENDOR "The Vyn developers")
# All four parts of the project's version: the fourth counts the builds of a release.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VYN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert tabs to spaces and spaces to tabs in source files")
# Kept to short lines: package tools show the description as it is written.
set(CPACK_PACKAGE_DESCRIPTION
"Vyn converts source text between tab characters and runs of spaces, at a
tab width of 2 to 8 columns, in indentation and alignment alike.

vyn is the desktop program: open or drop a file, see it on the left and the
converted text on the right, change the direction, the width or an option
and see the result at once, then save it.

vyn-convert converts files from the command line, to standard output or in
place, with a check mode that lists the files that would change.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VYN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(vyn_package_depends "")
if(TARGET vyn)
    # The window's faces fall back through fontconfig to the metric-compatible Liberation fonts.
    list(APPEND vyn_package_depends "fonts-liberation")
endif()
if(TARGET vyn-convert)
    # vyn-convert opens libgit2 by its exact version only when a walk needs git's ignore rules,
    # so the shared-library scan cannot see it: Debian names that library's package after the
    # version.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VYN_PACKAGED_GIT REQUIRED libgit2)
    string(REGEX MATCH "^[0-9]+\\.[0-9]+" vyn_git_series "${VYN_PACKAGED_GIT_VERSION}")
    list(APPEND vyn_package_depends "libgit2-${vyn_git_series}")
endif()
list(JOIN vyn_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/out/")

include(CPack)
