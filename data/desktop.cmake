# Desktop entry, AppStream metainfo and the application icon.
if(QUENWICK_SITE_HOST)
    set(QUENWICK_SCREENSHOT_HOST ${QUENWICK_SITE_HOST})
else()
    set(QUENWICK_SCREENSHOT_HOST "quenwick.invalid")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.quenwick.Quenwick.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/share/metainfo/org.quenwick.Quenwick.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.quenwick.Quenwick.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/share/metainfo/org.quenwick.Quenwick.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/appicon/org.quenwick.Quenwick.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The window is started and activated through the session bus (the entry says DBusActivatable):
# a click on a notice reaches it even when the program that sent the notice has ended. The bus
# reads service files from $XDG_DATA_DIRS/dbus-1/services, and the name must be the desktop file
# id.
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.quenwick.Quenwick.service.in
               ${CMAKE_BINARY_DIR}/share/dbus-1/services/${QUENWICK_APP_ID}.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/share/dbus-1/services/${QUENWICK_APP_ID}.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
