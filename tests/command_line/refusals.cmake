# Run by CTest: cmake -DPROGRAM=... -P refusals.cmake
# A mistyped option is refused with status 2, named, and pointed to --help; messages on standard
# error come in the user's language with the system's error text readable in it.
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${PROGRAM} --bogus
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT rc EQUAL 2 OR NOT err MATCHES "^quenwick: [^\n]*--bogus[^\n]*\n[^\n]*quenwick --help[^\n]*\n$")
    message(FATAL_ERROR "quenwick --bogus exited ${rc}:\n${out}${err}")
endif()
foreach(args "--report;--output" "--watch;--bogus" "--once")
    execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${PROGRAM} ${args}
                    RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 30)
    if(NOT rc EQUAL 2)
        message(FATAL_ERROR "quenwick ${args} exited ${rc}, not 2:\n${err}")
    endif()
endforeach()

execute_process(COMMAND env LANGUAGE=ja LC_ALL= LANG=C ${PROGRAM} --bogus
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 30)
if(NOT rc EQUAL 2 OR NOT err MATCHES "不明なオプションです：--bogus")
    message(FATAL_ERROR "in Japanese quenwick --bogus exited ${rc}:\n${err}")
endif()

# /proc takes no new files, whoever asks: the message names the file and quotes the system's
# reason in Japanese, never as a run of "?".
execute_process(COMMAND env LANGUAGE=ja LC_ALL= LANG=C ${PROGRAM} --report --output /proc/foo
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 2 OR NOT err MATCHES "^quenwick: [^\n]*/proc[^\n]*（[^）\n]+）。\n$")
    message(FATAL_ERROR "in Japanese --output /proc/foo exited ${rc}:\n${err}")
endif()
string(FIND "${err}" "??" questionMarks)
if(NOT questionMarks EQUAL -1)
    message(FATAL_ERROR "the system's error text came as question marks:\n${err}")
endif()
# glibc's Japanese texts come with Debian's libc-l10n; without them the reason stays English.
if(EXISTS /usr/share/locale/ja/LC_MESSAGES/libc.mo AND NOT err MATCHES "（[^）]*[^\t -~）][^）]*）")
    message(FATAL_ERROR "the system's error text is not Japanese:\n${err}")
endif()

# --self-test takes exactly an action and a disk; anything else, or a disk that is not there, is
# refused with status 2 and nothing is sent to any disk.
foreach(args "--self-test" "--self-test;short" "--self-test;captive;sda" "--self-test;conveyance;sda"
             "--self-test;short;sda;--json" "--report;--self-test;short;sda"
             "--self-test;short;nvme999n1" "--self-test;stop;sdzzz")
    execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${PROGRAM} ${args}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^quenwick: [^\n]+\n$")
        message(FATAL_ERROR "quenwick ${args} exited ${rc}, not 2 with one line:\n${out}${err}")
    endif()
endforeach()
execute_process(COMMAND env LANGUAGE=ja LC_ALL= LANG=C ${PROGRAM} --self-test short sdzzz
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 2 OR NOT err MATCHES "「sdzzz」という名前のディスクはありません")
    message(FATAL_ERROR "in Japanese --self-test short sdzzz exited ${rc}:\n${err}")
endif()
