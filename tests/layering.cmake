# The core must build and run without Qt: the report mode depends on it.
add_test(NAME layering.core_includes_no_qt
         COMMAND sh -c "! grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]Q' src/core src/platform src/probe src/helper src/watch"
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
# Inside the core, a room includes only the shared rooms and the rooms before it on the way.
add_test(NAME layering.core_rooms COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/core_rooms.sh ${CMAKE_SOURCE_DIR}/src/core)
