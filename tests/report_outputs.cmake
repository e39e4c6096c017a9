# The JSON and Prometheus outputs: the platform tests run the program itself, and where Debian's
# promtool is installed the fixture machine's metrics and the example alert rules also pass it.
if(TARGET platform_tests AND TARGET quenwick)
    add_dependencies(platform_tests quenwick)
endif()
find_program(QUENWICK_PROMTOOL promtool)
if(QUENWICK_PROMTOOL AND TARGET quenwick)
    add_test(NAME prometheus.promtool_rules
             COMMAND ${QUENWICK_PROMTOOL} test rules
                     ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/prometheus/quenwick-rules.test.yml)
endif()
if(TARGET core_tests)
    target_compile_definitions(core_tests PRIVATE QUENWICK_PROMTOOL="${QUENWICK_PROMTOOL}")
endif()
