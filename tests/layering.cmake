# The core must build and run without Qt: the report mode depends on it.
add_test(NAME layering.core_includes_no_qt
         COMMAND sh -c "! grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]Q' src/core src/platform src/probe src/helper src/watch"
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
