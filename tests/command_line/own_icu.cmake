# Run by CTest: cmake -DPROGRAM=... -DSTATIC_ICU=ON|OFF -DREADELF=... -P own_icu.cmake
# The program's start: the libraries the dynamic loader maps for it (as ldd lists them) hold no
# Qt, and with ICU linked in, no shared ICU code either; the data ICU reads stays shared and is
# never copied into the program by a copy relocation (31 MB at every start).
execute_process(COMMAND env LD_TRACE_LOADED_OBJECTS=1 ${PROGRAM} --report
                RESULT_VARIABLE rc OUTPUT_VARIABLE loaded ERROR_VARIABLE err TIMEOUT 30)
if(NOT rc EQUAL 0 OR NOT loaded MATCHES "libc\\.so")
    message(FATAL_ERROR "the loader's list for quenwick failed (${rc}):\n${loaded}${err}")
endif()
if(loaded MATCHES "libQt6")
    message(FATAL_ERROR "quenwick itself maps Qt:\n${loaded}")
endif()
if(STATIC_ICU)
    if(loaded MATCHES "libicuuc|libicui18n")
        message(FATAL_ERROR "quenwick maps shared ICU code besides its own:\n${loaded}")
    endif()
    if(NOT loaded MATCHES "libicudata")
        message(FATAL_ERROR "quenwick does not map ICU's data library:\n${loaded}")
    endif()
    if(READELF)
        execute_process(COMMAND ${READELF} -rW ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE relocations
                        TIMEOUT 30)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "readelf failed on quenwick (${rc})")
        endif()
        if(relocations MATCHES "R_X86_64_COPY[^\n]*icudt")
            message(FATAL_ERROR "ICU's data is copied into quenwick at start:\n${relocations}")
        endif()
    endif()
endif()
# ICU's data reaches the program's ICU: a size in a report for Egyptian Arabic is written in
# Arabic-Indic digits, which ICU takes from its locale data; without that data the report falls
# back to ASCII digits. A machine without any disk has no size to show and skips.
set(home ${CMAKE_CURRENT_BINARY_DIR}/own_icu_home)
file(REMOVE_RECURSE ${home})
file(MAKE_DIRECTORY ${home})
execute_process(COMMAND env XDG_DATA_HOME=${home} LC_ALL=ar_EG.UTF-8 LANGUAGE= ${PROGRAM} --report --json
                RESULT_VARIABLE rc OUTPUT_VARIABLE json ERROR_VARIABLE err TIMEOUT 60)
file(REMOVE_RECURSE ${home})
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quenwick --report --json exited ${rc}:\n${err}")
endif()
set(arabic_digit "(٠|١|٢|٣|٤|٥|٦|٧|٨|٩)")
if(json MATCHES "\"subtitle\": \"[^\"]*${arabic_digit}+ [KMGTPE]?B")
    return()
endif()
if(json MATCHES "\"subtitle\": \"[^\"]*[0-9]+ [KMGTPE]?B")
    message(FATAL_ERROR "quenwick wrote a size without ICU's locale data:\n${json}")
endif()
message("SKIPPED: this machine shows quenwick no disk with a size")
