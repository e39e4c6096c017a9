# Run by CTest: cmake -DPROGRAM=... -P no_display.cmake
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${PROGRAM}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "without a display quenwick exited ${rc}, not 1:\n${out}${err}")
endif()
if(NOT err MATCHES "^quenwick: [^\n]*quenwick --report[^\n]*\n$")
    message(FATAL_ERROR "without a display quenwick said:\n${err}")
endif()
