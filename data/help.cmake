# The help pages open as local files when the product has no web site. A build tree keeps a copy
# in <build>/share like an installed prefix, so the program finds them the same way in both.
set(QUENWICK_HELP_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/help)
file(GLOB_RECURSE QUENWICK_HELP_FILES CONFIGURE_DEPENDS ${QUENWICK_HELP_SOURCE}/*)
set(QUENWICK_HELP_COPIES)
foreach(source ${QUENWICK_HELP_FILES})
    file(RELATIVE_PATH relative ${QUENWICK_HELP_SOURCE} ${source})
    set(copy ${CMAKE_BINARY_DIR}/share/quenwick/help/${relative})
    add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
        DEPENDS ${source} VERBATIM)
    list(APPEND QUENWICK_HELP_COPIES ${copy})
endforeach()
add_custom_target(quenwick_help_pages ALL DEPENDS ${QUENWICK_HELP_COPIES})
install(DIRECTORY ${QUENWICK_HELP_SOURCE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quenwick/help)
