# What the product installs, and the Debian package that carries it (`make package`, which runs
# CPack on the release build): the program, its desktop entry and its icon in the hicolor theme.

include(GNUInstallDirs)

set(VELUMO_BUNDLE_ID "${VELUMO_BUNDLE_ID_DOMAIN}.velumo-dashboard")
set(VELUMO_PRODUCT_NAME "Velumo Dashboard")

install(TARGETS velumo-dashboard RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# Named after the application id, as desktops expect for the window-to-entry match.
configure_file(packaging/velumo-dashboard.desktop.in
               "${CMAKE_CURRENT_BINARY_DIR}/${VELUMO_BUNDLE_ID}.desktop" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${VELUMO_BUNDLE_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# The sizes GTK asks the theme for (menus, dialogs, task switchers, window icons), and the
# drawing itself for everything in between.
set(VELUMO_ICON_SIZES 16 24 32 48 64 128 256)
foreach(size IN LISTS VELUMO_ICON_SIZES)
  install(FILES "icons/${size}x${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME "${VELUMO_BUNDLE_ID}.png")
endforeach()
install(FILES icons/velumo-dashboard.svg
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${VELUMO_BUNDLE_ID}.svg")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velumo-dashboard)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VELUMO_PUBLISHER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELUMO_PUBLISHER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELUMO_PUBLISHER_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Dashboard for the Velumo Service on this workstation
Watches and steers the local Velumo Service, which sends DICOM series to the
cloud for automatic segmentation and delivers the resulting RTSTRUCTs: the
pipeline, discovered RTSTRUCTs, the service's configuration, its sign-in,
logs and diagnostics.")
# The run-time libraries the program links against, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
