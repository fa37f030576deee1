# Debian packages through CPack's DEB generator: `orvelle` (the desktop program, its desktop
# entry, icons and AppStream metadata) and `orvelle-vault-service` (the service, its hardened
# systemd unit and default options). `cd BUILD && cpack` writes both .deb files.
#
# CPack rather than a debian/ directory: the packages come from the same build tree the tests
# ran against, with no second build and no debhelper tool chain; dpkg-shlibdeps still declares
# the shared-library dependencies.

if(WIN32)
  return()  # Debian packages are for the Linux build only
endif()

set(pkg_dir ${CMAKE_CURRENT_LIST_DIR})
include(GNUInstallDirs)

if(TARGET orvelle)
  install(TARGETS orvelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  install(FILES ${pkg_dir}/desktop/com.orvelle.desktop.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  install(FILES ${pkg_dir}/desktop/com.orvelle.desktop.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  install(FILES ${pkg_dir}/desktop/com.orvelle.desktop.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)

  # PNG sizes of the icon, drawn from the SVG at build time.
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(icon_pngs)
  foreach(size 16 24 32 48 64 128 256 512)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/com.orvelle.desktop.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${pkg_dir}/desktop/com.orvelle.desktop.svg -o ${png}
      DEPENDS ${pkg_dir}/desktop/com.orvelle.desktop.svg VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT desktop)
  endforeach()
  add_custom_target(orvelle_icons ALL DEPENDS ${icon_pngs})
endif()

if(TARGET orvelle-vault-service)
  install(TARGETS orvelle-vault-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT service)
  install(FILES ${pkg_dir}/service/orvelle-vault-service.service
          DESTINATION lib/systemd/system COMPONENT service)
  install(FILES ${pkg_dir}/service/orvelle-vault-service.default
          DESTINATION /etc/default RENAME orvelle-vault-service COMPONENT service)
endif()

# cpack packages what the build made (scripts/test-all.sh builds first) instead of building
# every target again, tests included.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvelle")
set(CPACK_PACKAGE_CONTACT "Orvelle developers <dev@orvelle.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zero-knowledge password manager")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvelle.com/")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME orvelle)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION utils)
# The session record lives in a Secret Service (GNOME Keyring, KWallet, KeePassXC…).
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "gnome-keyring | org.freedesktop.secrets")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
  "Zero-knowledge password manager (desktop)\n Keeps logins, cards, notes, one-time codes and other secrets in a vault that is\n encrypted on this computer before anything is sent to the vault service.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME orvelle-vault-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  ${pkg_dir}/service/postinst ${pkg_dir}/service/prerm ${pkg_dir}/service/postrm
  ${pkg_dir}/service/conffiles)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
  "Orvelle vault service\n Stores the encrypted vaults of Orvelle clients (SQLite by default). Runs as a\n hardened systemd service on loopback; options in /etc/default/orvelle-vault-service.")

include(CPack)
