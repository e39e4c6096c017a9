# Installs into a temporary prefix and checks what a desktop and a package manager read.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(DESKTOP_FILE_VALIDATE)
    add_test(NAME desktop.entry_validates
             COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/data/org.quenwick.Quenwick.desktop)
    add_test(NAME desktop.autostart_entry_validates
             COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/data/org.quenwick.Quenwick.Watcher.desktop)
endif()
if(APPSTREAMCLI)
    add_test(NAME desktop.metainfo_validates
             COMMAND ${APPSTREAMCLI} validate --no-net --pedantic
                     ${CMAKE_BINARY_DIR}/share/metainfo/org.quenwick.Quenwick.metainfo.xml)
endif()
add_test(NAME install.into_temporary_prefix
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/test-install -DWITH_WINDOW=${QUENWICK_BUILD_GUI}
                 -DPOLICY_DIR=${QUENWICK_POLKIT_POLICY_DIR} -DLIBEXEC_DIR=${CMAKE_INSTALL_LIBEXECDIR}
                 -DAUTOSTART_DIR=${QUENWICK_AUTOSTART_DIR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/install_check.cmake)
set_tests_properties(install.into_temporary_prefix PROPERTIES RUN_SERIAL TRUE)
