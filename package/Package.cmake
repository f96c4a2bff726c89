# The Debian package, made by `cpack -G DEB` in a configured build folder
# (scripts/package does it all). Dependencies come from dpkg-shlibdeps on
# the installed binaries, so they follow whatever Qt the build linked.
set(CPACK_PACKAGE_NAME qx57)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_CONTACT "Korvane QX57 support <qx57@korvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "commissioning tool for the QX57 thermocouple transmitter")
# The long description below the summary; CPack indents it, "." parts paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads and sets a QX57 two-channel thermocouple temperature transmitter over
a serial line (Modbus-RTU-style frames): the live temperature of both
channels and of the module, each channel's offset and thermocouple type,
the station address and the baud rate, with every frame shown in a traffic
monitor. It can search the serial ports for an answering module. The user
interface is in Simplified Chinese.
.
Includes qx57-sim, a virtual QX57 module on a pseudo-terminal for trying
the tool without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.korvane.example/")
# Without these the window shows empty boxes for its Chinese text.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "desktop-file-utils")
set(CPACK_GENERATOR DEB)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
