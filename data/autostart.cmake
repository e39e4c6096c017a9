# The background watcher starts with the user's desktop session (XDG autostart); people turn it
# off from the window's menu, which hides this entry with one of their own.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.quenwick.Quenwick.Watcher.desktop
        DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart)
