# Run by CTest: cmake -DBUILD_DIR=... -DPREFIX=... -DWITH_WINDOW=ON|OFF -DPOLICY_DIR=...
#                   -DLIBEXEC_DIR=... -DAUTOSTART_DIR=... -P install_check.cmake
# A staged install (DESTDIR), as a package build does: the polkit policy goes to polkit's own
# directory outside the prefix, and the machine running the test keeps its own untouched.
set(STAGE ${PREFIX}.stage)
file(REMOVE_RECURSE ${PREFIX} ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
# The staged tree is moved to where the prefix says, so that the program runs from it.
file(RENAME ${STAGE}${PREFIX} ${PREFIX})

# The policy: where polkitd reads it, naming the helper exactly where it was installed.
set(policy ${STAGE}${POLICY_DIR}/org.quenwick.Quenwick.policy)
if(NOT EXISTS ${policy})
    message(FATAL_ERROR "the polkit policy is not in polkit's directory ${POLICY_DIR}")
endif()
if(EXISTS ${PREFIX}/share/polkit-1/actions/org.quenwick.Quenwick.policy AND
   NOT POLICY_DIR STREQUAL "${PREFIX}/share/polkit-1/actions")
    message(FATAL_ERROR "a second policy was installed under the prefix, where polkit never reads it")
endif()
file(READ ${policy} policy_text)
if(NOT policy_text MATCHES "<annotate key=\"org\.freedesktop\.policykit\.exec\.path\">([^<]*)</annotate>")
    message(FATAL_ERROR "the installed policy has no exec.path annotation:\n${policy_text}")
endif()
set(annotated ${CMAKE_MATCH_1})
if(NOT annotated STREQUAL "${PREFIX}/${LIBEXEC_DIR}/quenwick/quenwick-smart-helper")
    message(FATAL_ERROR "the policy names ${annotated}, not the helper installed under ${PREFIX}")
endif()
if(NOT EXISTS ${annotated})
    message(FATAL_ERROR "the policy names ${annotated}, which was not installed")
endif()
# The self-test action names its own program, beside the reader.
if(NOT policy_text MATCHES "run-self-test\">.*<annotate key=\"org\.freedesktop\.policykit\.exec\.path\">([^<]*)</annotate>")
    message(FATAL_ERROR "the installed policy has no self-test action:\n${policy_text}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "${PREFIX}/${LIBEXEC_DIR}/quenwick/quenwick-self-test-helper")
    message(FATAL_ERROR "the self-test action names ${CMAKE_MATCH_1}, not the helper under ${PREFIX}")
endif()

foreach(f
        bin/quenwick
        share/applications/org.quenwick.Quenwick.desktop
        share/metainfo/org.quenwick.Quenwick.metainfo.xml
        share/dbus-1/services/org.quenwick.Quenwick.service
        share/icons/hicolor/scalable/apps/org.quenwick.Quenwick.svg
        share/locale/en/LC_MESSAGES/quenwick.mo
        share/locale/ja/LC_MESSAGES/quenwick.mo
        share/quenwick/help/en/index.html
        share/quenwick/help/ja/index.html
        libexec/quenwick/quenwick-smart-helper
        libexec/quenwick/quenwick-self-test-helper
        lib/systemd/system/quenwick-metrics.service
        lib/systemd/system/quenwick-metrics.timer
        share/doc/quenwick/quenwick-rules.yml
        share/doc/quenwick/report-json.schema.json)
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
# The bus starts the window by the service file: its name is the desktop file id and it runs the
# program as installed.
file(READ ${PREFIX}/share/dbus-1/services/org.quenwick.Quenwick.service service_text)
if(NOT service_text MATCHES "\nName=org\\.quenwick\\.Quenwick\n" OR
   NOT service_text MATCHES "\nExec=${PREFIX}/bin/quenwick\n")
    message(FATAL_ERROR "the D-Bus service file does not start ${PREFIX}/bin/quenwick:\n${service_text}")
endif()
# The autostart entry: where desktops read it, not under the prefix, where none does.
if(NOT EXISTS ${STAGE}${AUTOSTART_DIR}/org.quenwick.Quenwick.Watcher.desktop)
    message(FATAL_ERROR "the autostart entry is not in ${AUTOSTART_DIR}")
endif()
if(EXISTS ${PREFIX}/etc/xdg/autostart/org.quenwick.Quenwick.Watcher.desktop AND
   NOT AUTOSTART_DIR STREQUAL "${PREFIX}/etc/xdg/autostart")
    message(FATAL_ERROR "a second autostart entry was installed under the prefix")
endif()
file(GLOB_RECURSE watch_module ${PREFIX}/*/quenwick-watch.so)
if(NOT watch_module)
    message(FATAL_ERROR "not installed: the watcher's module")
endif()
file(GLOB_RECURSE fetch_module ${PREFIX}/*/quenwick-fetch.so)
if(NOT fetch_module)
    message(FATAL_ERROR "not installed: the update query's module")
endif()
file(GLOB_RECURSE window_module ${PREFIX}/*/quenwick-window.so)
if(WITH_WINDOW AND NOT window_module)
    message(FATAL_ERROR "not installed: the window module")
endif()

# The installed program must find its own catalogs: hide the build tree's copy while it runs
# (the test runs alone, so no other test is reading them).
set(build_locale ${BUILD_DIR}/share/locale)
file(RENAME ${build_locale} ${build_locale}.hidden)
foreach(lang en ja)
    execute_process(COMMAND env LANGUAGE=${lang} LC_ALL= LANG=C.UTF-8 ${PREFIX}/bin/quenwick --report
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out_${lang} ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        file(RENAME ${build_locale}.hidden ${build_locale})
        message(FATAL_ERROR "installed quenwick --report (${lang}) exited ${rc}: ${err}")
    endif()
endforeach()
file(RENAME ${build_locale}.hidden ${build_locale})
if(out_en STREQUAL out_ja)
    message(FATAL_ERROR "the installed program printed the same report in English and Japanese:\n${out_en}")
endif()
if(out_en MATCHES "label\\.nextSteps|list\\.empty|verdict\\.|summary\\.")
    message(FATAL_ERROR "the installed program printed untranslated keys:\n${out_en}")
endif()

# The installed program loads its window from its own prefix; offscreen it keeps running until
# it is stopped.
if(WITH_WINDOW)
    execute_process(COMMAND env QT_QPA_PLATFORM=offscreen timeout 5 ${PREFIX}/bin/quenwick
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 124)
        message(FATAL_ERROR "the installed window did not start (exit ${rc}): ${err}")
    endif()
endif()
file(REMOVE_RECURSE ${PREFIX} ${STAGE})
