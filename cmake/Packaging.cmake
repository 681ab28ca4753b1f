# The Debian package of what `cmake --install` lays out. `cd build && cpack` packs the built
# program (the package target builds everything first) into vellomar_<version>_<arch>.deb,
# its debug symbols into vellomar-dbgsym_<version>_<arch>.ddeb.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellomar)
set(CPACK_PACKAGE_VENDOR Kestrova)
set(CPACK_PACKAGE_CONTACT "Vellomar+ developers <developers@vellomar.test>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "label designer for label printers and ordinary printers")
set(CPACK_PACKAGE_DESCRIPTION
    "Vellomar+ designs label templates with text, barcodes, 2D codes, tables, shapes, pictures, dates and serial numbers, binds them to spreadsheet columns and prints them as vector PDF or as bitmaps.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps does not see them: the library's SQLite driver and
# the fonts the packaged families, the fallback font and emoji are drawn with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, fonts-dejavu-core, fonts-dejavu-extra, fonts-noto-cjk, fonts-arphic-uming, fonts-arphic-ukai, fonts-smiley-sans, fonts-open-sans, fonts-dancingscript, fonts-liberation2, fonts-comfortaa, fonts-quicksand, fonts-symbola")
# Faces the text engine falls back to for other scripts, and the certificates the
# service's TLS connections are checked against.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-urw-base35, fonts-thai-tlwg, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups)

include(CPack)
