# The metrics timer: every 15 minutes, as root, `quenwick --report --prometheus` into the node
# exporter's textfile directory (Debian's prometheus-node-exporter reads
# /var/lib/prometheus/node-exporter). Installed, not enabled: `systemctl enable --now
# quenwick-metrics.timer` turns it on. Units go below the prefix, /usr/lib/systemd/system for /usr.
set(QUENWICK_TEXTFILE_DIR "/var/lib/prometheus/node-exporter" CACHE STRING
    "Directory the node exporter's textfile collector reads")
set(QUENWICK_INSTALL_BINARY "${CMAKE_INSTALL_FULL_BINDIR}/quenwick")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/quenwick-metrics.service.in
               ${CMAKE_CURRENT_BINARY_DIR}/quenwick-metrics.service @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quenwick-metrics.service
              ${CMAKE_CURRENT_SOURCE_DIR}/quenwick-metrics.timer
        DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/docs/prometheus/quenwick-rules.yml
              ${CMAKE_SOURCE_DIR}/docs/report-json.md ${CMAKE_SOURCE_DIR}/docs/report-json.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
