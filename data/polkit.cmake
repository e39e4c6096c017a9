# The polkit action under which pkexec runs quenwick-smart-helper (DESIGN.md section 7): active
# local sessions without a password, as udisks and plasma-disks allow for health data; others
# need an administrator.
#
# polkitd reads actions only from its own directory (/usr/share/polkit-1/actions on Debian),
# whatever prefix Quenwick is installed under, so the policy goes there; packagers and
# developers may name another directory.
find_package(PkgConfig QUIET)
set(_quenwick_policy_dir "/usr/share/polkit-1/actions")
if(PKG_CONFIG_FOUND)
    pkg_get_variable(_quenwick_pc_policy_dir polkit-gobject-1 policydir)
    if(_quenwick_pc_policy_dir)
        set(_quenwick_policy_dir "${_quenwick_pc_policy_dir}")
    endif()
endif()
set(QUENWICK_POLKIT_POLICY_DIR "${_quenwick_policy_dir}" CACHE PATH
    "Directory polkitd reads actions from (absolute; default: polkit-gobject-1's policydir)")

# The action's exec.path must name the helper exactly as pkexec is given it: the path the
# application derives from its own /proc/self/exe, which has every symbolic link resolved. The
# prefix is known only at install time (cmake --install --prefix may differ from the configured
# one), so the policy is written then. A staged install (DESTDIR) names the prefix as given.
# The policy as configured, for the tests to read; the installed one is written at install time.
set(QUENWICK_HELPER_INSTALL_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/quenwick/quenwick-smart-helper")
set(QUENWICK_SELF_TEST_HELPER_INSTALL_PATH
    "${CMAKE_INSTALL_FULL_LIBEXECDIR}/quenwick/quenwick-self-test-helper")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/org.quenwick.Quenwick.policy.in
               ${CMAKE_CURRENT_BINARY_DIR}/org.quenwick.Quenwick.policy @ONLY)
set(QUENWICK_POLICY_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/org.quenwick.Quenwick.policy.in)
set(QUENWICK_POLICY_STAGED ${CMAKE_CURRENT_BINARY_DIR}/policy-at-install/org.quenwick.Quenwick.policy)
install(CODE "
    set(helper \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/quenwick/quenwick-smart-helper\")
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_LIBEXECDIR}\")
        set(helper \"${CMAKE_INSTALL_LIBEXECDIR}/quenwick/quenwick-smart-helper\")
    endif()
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND EXISTS \"\${helper}\")
        file(REAL_PATH \"\${helper}\" helper)
    endif()
    set(QUENWICK_HELPER_INSTALL_PATH \"\${helper}\")
    # The self-test helper lies beside it, under its own action.
    get_filename_component(helper_dir \"\${helper}\" DIRECTORY)
    set(QUENWICK_SELF_TEST_HELPER_INSTALL_PATH \"\${helper_dir}/quenwick-self-test-helper\")
    configure_file(\"${QUENWICK_POLICY_TEMPLATE}\" \"${QUENWICK_POLICY_STAGED}\" @ONLY)
")
install(FILES ${QUENWICK_POLICY_STAGED} DESTINATION ${QUENWICK_POLKIT_POLICY_DIR})
