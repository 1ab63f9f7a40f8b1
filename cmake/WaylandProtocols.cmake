# wayland_protocol_sources(VARIABLE XML...): generates the client header (NAME-client.h) and the
# interface tables (NAME.c) of each protocol into the current binary folder's protocols/, and
# appends their paths to VARIABLE.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(wayland_protocol_sources variable)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/protocols)
  set(sources ${${variable}})
  foreach(xml ${ARGN})
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${generated}/${name}-client.h ${generated}/${name}.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${generated}/${name}-client.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${generated}/${name}.c
      DEPENDS ${xml} VERBATIM)
    list(APPEND sources ${generated}/${name}-client.h ${generated}/${name}.c)
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
