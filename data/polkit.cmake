# The polkit action under which pkexec runs quenwick-smart-helper (DESIGN.md section 7): active
# local sessions without a password, as udisks and plasma-disks allow for health data; others
# need an administrator. The annotation names the installed helper, so the prefix must be the
# one chosen when configuring (CMAKE_INSTALL_PREFIX), not a different one at install time.
set(QUENWICK_HELPER_INSTALL_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/quenwick/quenwick-smart-helper")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/org.quenwick.Quenwick.policy.in
               ${CMAKE_CURRENT_BINARY_DIR}/org.quenwick.Quenwick.policy @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.quenwick.Quenwick.policy
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/polkit-1/actions)
