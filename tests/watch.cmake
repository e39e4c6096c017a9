# The background watcher's tests. Those that talk to a notification service run in a private
# session bus (dbus-run-session) with python3-dbusmock's notification daemon, once in English
# and once in a Japanese session; the rest run as every other test.
file(GLOB WATCH_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/watch/*.cpp)
add_executable(watch_tests ${WATCH_TEST_SOURCES})
target_link_libraries(watch_tests PRIVATE quenwick_watch GTest::gtest GTest::gtest_main GTest::gmock)
# Stands in for the window where a test's bus starts it by a service file.
add_executable(quenwick_activation_recorder ${CMAKE_CURRENT_SOURCE_DIR}/watch/recorder/activation_recorder.cpp)
target_link_libraries(quenwick_activation_recorder PRIVATE PkgConfig::GIO)
target_compile_definitions(watch_tests PRIVATE QUENWICK_FIXTURES="${QUENWICK_FIXTURES}"
                                               QUENWICK_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                               QUENWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               QUENWICK_PROGRAM="$<TARGET_FILE:quenwick>"
                                               QUENWICK_ACTIVATION_RECORDER="$<TARGET_FILE:quenwick_activation_recorder>")
add_dependencies(watch_tests quenwick quenwick_activation_recorder)
gtest_discover_tests(watch_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-WatchBus*"
                     PROPERTIES ENVIRONMENT "LANGUAGE=;LC_ALL=;LANG=C.UTF-8")

find_program(DBUS_RUN_SESSION dbus-run-session)
if(DBUS_RUN_SESSION)
    add_test(NAME watch.notifications.en
             COMMAND ${DBUS_RUN_SESSION} -- $<TARGET_FILE:watch_tests> --gtest_filter=WatchBus.*)
    set_tests_properties(watch.notifications.en PROPERTIES
                         ENVIRONMENT "LANGUAGE=;LC_ALL=;LANG=C.UTF-8" SKIP_RETURN_CODE 77)
    add_test(NAME watch.notifications.ja
             COMMAND ${DBUS_RUN_SESSION} -- $<TARGET_FILE:watch_tests> --gtest_filter=WatchBusJapanese.*)
    set_tests_properties(watch.notifications.ja PROPERTIES
                         ENVIRONMENT "LANGUAGE=;LC_ALL=;LANG=ja_JP.UTF-8" SKIP_RETURN_CODE 77)
endif()
