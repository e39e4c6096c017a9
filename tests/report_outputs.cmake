# The JSON and Prometheus outputs: the platform tests run the program itself, and where Debian's
# promtool is installed the fixture machine's metrics and the example alert rules also pass it.
# The platform tests run the program itself.
if(TARGET platform_tests AND TARGET quenwick)
    add_dependencies(platform_tests quenwick)
endif()
find_program(QUENWICK_PROMTOOL promtool)
# scripts/setup installs Debian's prometheus package for promtool, so both run in every
# scripts/test; without it they are not registered.
if(QUENWICK_PROMTOOL AND TARGET quenwick)
    add_test(NAME prometheus.promtool_rules
             COMMAND ${QUENWICK_PROMTOOL} test rules
                     ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/prometheus/quenwick-rules.test.yml)
    # Each for:, range and threshold of the rules changed in turn must fail the rule tests.
    add_test(NAME prometheus.rule_mutations
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/prometheus/rule_mutations.sh
                     ${QUENWICK_PROMTOOL} ${CMAKE_SOURCE_DIR})
    set_tests_properties(prometheus.rule_mutations PROPERTIES TIMEOUT 600)
endif()
if(TARGET core_tests)
    if(QUENWICK_PROMTOOL)
        target_compile_definitions(core_tests PRIVATE QUENWICK_PROMTOOL="${QUENWICK_PROMTOOL}")
    else()
        target_compile_definitions(core_tests PRIVATE QUENWICK_PROMTOOL="")
    endif()
endif()
