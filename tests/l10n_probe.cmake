# A separate program in which the l10n tests choose the environment before gettext starts.
if(TARGET core_tests)
    add_executable(l10n_probe ${CMAKE_CURRENT_SOURCE_DIR}/l10n_probe/l10n_probe.cpp)
    target_link_libraries(l10n_probe PRIVATE quenwick_core)
    target_compile_definitions(core_tests PRIVATE QUENWICK_L10N_PROBE="$<TARGET_FILE:l10n_probe>")
    # The tests read texts from the compiled catalogs in the build tree.
    add_dependencies(core_tests l10n_probe quenwick_translations)
endif()
