# Window tests: Qt Widgets on the offscreen platform, driven through GoogleTest.
if(NOT TARGET quenwick_gui)
    return()
endif()
# Qt's imported targets are visible only in the directory that found them.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus Svg Test)
file(GLOB_RECURSE APP_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/*_test.cpp)
if(APP_TEST_SOURCES)
    add_executable(app_tests ${APP_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/app/test_main.cpp
                             ${CMAKE_CURRENT_SOURCE_DIR}/app/fixture_disks.cpp)
    set_target_properties(app_tests PROPERTIES AUTOMOC ON)
    target_include_directories(app_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app)
    target_link_libraries(app_tests PRIVATE quenwick_gui Qt6::Test GTest::gtest GTest::gmock)
    # The activation tests start the program itself, for a second launch.
    target_compile_definitions(app_tests PRIVATE QUENWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 QUENWICK_PROGRAM="$<TARGET_FILE:quenwick>")
    add_dependencies(app_tests quenwick)
    if(TARGET quenwick_translations)
        add_dependencies(app_tests quenwick_translations)
    endif()
    # A desktop-sized screen: the offscreen platform's own is 800x600, smaller than the window.
    set(APP_TEST_SCREENS ${CMAKE_CURRENT_SOURCE_DIR}/app/screens)
    gtest_discover_tests(app_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${APP_TEST_SCREENS}/1920x1080.json;LANGUAGE=;LC_ALL=;LANG=C.UTF-8")
    # The window's first size again on a small laptop's screen.
    add_test(NAME SmallScreen.1024x768 COMMAND app_tests --gtest_filter=SmallScreen.*)
    set_tests_properties(SmallScreen.1024x768 PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen:configfile=${APP_TEST_SCREENS}/1024x768.json;QUENWICK_TEST_SCREEN=1024x768;LANGUAGE=;LC_ALL=;LANG=C.UTF-8")
    # And on a 1920x1080 desktop, named so that a screen that did not apply fails the run.
    add_test(NAME SmallScreen.1920x1080 COMMAND app_tests --gtest_filter=SmallScreen.*)
    set_tests_properties(SmallScreen.1920x1080 PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen:configfile=${APP_TEST_SCREENS}/1920x1080.json;QUENWICK_TEST_SCREEN=1920x1080;LANGUAGE=;LC_ALL=;LANG=C.UTF-8")
endif()

# Pictures of the window in every state, for people to look at; not a test.
add_executable(quenwick_screenshots ${CMAKE_CURRENT_SOURCE_DIR}/app/screenshot_main.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/app/fixture_disks.cpp)
target_link_libraries(quenwick_screenshots PRIVATE quenwick_gui Qt6::Test)
if(TARGET quenwick_translations)
    add_dependencies(quenwick_screenshots quenwick_translations)
endif()

# The window read through the real accessibility bus: the program's window under Xvfb, in a
# private session bus with AT-SPI's own bus and registry, walked with pyatspi in English and
# Japanese. Skips (77) only where no X server can be started.
add_executable(quenwick_atspi_window ${CMAKE_CURRENT_SOURCE_DIR}/app/atspi/atspi_window_main.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/app/fixture_disks.cpp)
target_include_directories(quenwick_atspi_window PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app)
target_link_libraries(quenwick_atspi_window PRIVATE quenwick_gui)
if(TARGET quenwick_translations)
    add_dependencies(quenwick_atspi_window quenwick_translations)
endif()
foreach(language en ja)
    add_test(NAME accessibility.atspi.${language}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/atspi/atspi_window_test.py
                     $<TARGET_FILE:quenwick_atspi_window> ${language})
    set_tests_properties(accessibility.atspi.${language} PROPERTIES
                         LABELS accessibility SKIP_RETURN_CODE 77 TIMEOUT 120
                         ENVIRONMENT "LANGUAGE=;LC_ALL=;LANG=C.UTF-8")
endforeach()
