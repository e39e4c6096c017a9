# The program itself without a display, as over SSH: usage, version and the no-display line
# come without loading the window, and nothing aborts.
if(TARGET quenwick)
    set(no_display env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
    add_test(NAME cli.help_without_display COMMAND ${no_display} $<TARGET_FILE:quenwick> --help)
    set_tests_properties(cli.help_without_display PROPERTIES
        PASS_REGULAR_EXPRESSION "Usage: quenwick.*--report.*--json.*--output FILE.*--watch.*--help.*--version")
    add_test(NAME cli.version_without_display COMMAND ${no_display} $<TARGET_FILE:quenwick> --version)
    set_tests_properties(cli.version_without_display PROPERTIES
        PASS_REGULAR_EXPRESSION "^quenwick ${PROJECT_VERSION}\n$")
    # The window is not attempted: exit 1 with the one line, not Qt's abort (exit 134).
    add_test(NAME cli.window_without_display
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quenwick>
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/command_line/no_display.cmake)
    add_test(NAME cli.refusals_and_language
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quenwick>
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/command_line/refusals.cmake)
    # What the dynamic loader maps for the report: no Qt, and ICU's code only in the program.
    get_target_property(static_icu quenwick QUENWICK_OWN_ICU)
    add_test(NAME cli.report_maps_no_shared_icu_code
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quenwick> -DSTATIC_ICU=${static_icu}
                     -DREADELF=${CMAKE_READELF}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/command_line/own_icu.cmake)
    set_tests_properties(cli.report_maps_no_shared_icu_code PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
endif()
