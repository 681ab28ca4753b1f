# The Debian package of what `cmake --install` lays out:
#   cmake --build build --target package     (or: cd build && cpack)
# gives vellomar_<version>_<arch>.deb and its debug symbols in vellomar-dbgsym_<version>_<arch>.ddeb.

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
# Loaded at run time, so dpkg-shlibdeps does not see them: the SQLite driver of the
# library and the fonts the packaged font families are drawn with (fonts/Fallback.ttf is
# DejaVu Sans).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk, fonts-dejavu-extra, fonts-liberation2, fonts-urw-base35, fonts-thai-tlwg")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups)

include(CPack)
