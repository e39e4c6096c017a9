# The background watcher starts with the user's desktop session (XDG autostart); people turn it
# off from the window's menu, which hides this entry with one of their own.
#
# Desktops read autostart entries from $XDG_CONFIG_DIRS/autostart, /etc/xdg/autostart unless the
# session says otherwise, whatever prefix Quenwick is installed under: an entry under
# /usr/local/etc/xdg/autostart is never started. Packagers and developers may name another
# directory.
set(QUENWICK_AUTOSTART_DIR "/etc/xdg/autostart" CACHE PATH
    "Directory the desktop reads autostart entries from (absolute; default: /etc/xdg/autostart)")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.quenwick.Quenwick.Watcher.desktop
        DESTINATION ${QUENWICK_AUTOSTART_DIR})
