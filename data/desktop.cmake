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
# The prefix is known only at install time (cmake --install --prefix may differ from the
# configured one), so the file is written then, naming the program as installed.
set(QUENWICK_SERVICE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/org.quenwick.Quenwick.service.in)
set(QUENWICK_SERVICE_STAGED ${CMAKE_BINARY_DIR}/service-at-install/${QUENWICK_APP_ID}.service)
install(CODE "
    set(QUENWICK_PROGRAM_INSTALL_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quenwick\")
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
        set(QUENWICK_PROGRAM_INSTALL_PATH \"${CMAKE_INSTALL_BINDIR}/quenwick\")
    endif()
    set(QUENWICK_APP_ID \"${QUENWICK_APP_ID}\")
    configure_file(\"${QUENWICK_SERVICE_TEMPLATE}\" \"${QUENWICK_SERVICE_STAGED}\" @ONLY)
")
install(FILES ${QUENWICK_SERVICE_STAGED} DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
