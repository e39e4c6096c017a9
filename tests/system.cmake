# `quenwick --report` inside a QEMU guest with real NVMe, SATA and USB disks (about a minute
# under software emulation). Skips itself where it cannot run; CI runs it as root.
# The same boot then drives the window's retry of refused reads (pkexec, polkit, the helper)
# as an ordinary user, with a system bus and polkitd running in the guest, and starts self-tests
# as root and, through the self-test helper, as that user.
if(TARGET quenwick AND TARGET quenwick-smart-helper AND TARGET quenwick-self-test-helper)
    add_executable(ata_direct_read ${CMAKE_CURRENT_SOURCE_DIR}/system/ata_direct_read.cpp)
    target_link_libraries(ata_direct_read PRIVATE quenwick_core)
    add_executable(quenwick_helper_retry ${CMAKE_CURRENT_SOURCE_DIR}/system/helper_retry.cpp)
    target_link_libraries(quenwick_helper_retry PRIVATE quenwick_platform)
    add_test(NAME system.report_in_guest
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/report_in_guest.sh
                     $<TARGET_FILE:quenwick> ${CMAKE_BINARY_DIR}/share/locale
                     ${CMAKE_BINARY_DIR}/system-test-cache
                     $<TARGET_FILE:quenwick-smart-helper> $<TARGET_FILE:ata_direct_read>
                     $<TARGET_FILE:quenwick_helper_retry>
                     ${CMAKE_BINARY_DIR}/data/org.quenwick.Quenwick.policy
                     $<TARGET_FILE:quenwick_watcher> ${CMAKE_INSTALL_LIBDIR}
                     $<TARGET_FILE:quenwick-self-test-helper>)
    set_tests_properties(system.report_in_guest PROPERTIES
        LABELS system TIMEOUT 480 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
        ENVIRONMENT "LANGUAGE=;LC_ALL=;LANG=C.UTF-8")
    # The window's uevent listener over the real netlink socket, while the host plugs a USB disk
    # in and pulls it out through QEMU's monitor.
    add_executable(quenwick_uevent_listen ${CMAKE_CURRENT_SOURCE_DIR}/system/uevent_listen.cpp)
    target_link_libraries(quenwick_uevent_listen PRIVATE quenwick_platform)
    set_property(TEST system.report_in_guest APPEND PROPERTY ENVIRONMENT
                 "QW_UEVENT_LISTEN=$<TARGET_FILE:quenwick_uevent_listen>")
endif()
