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

# wayland_staging_protocol(VARIABLE PROTOCOLS_DIR NAME): the path of staging protocol NAME (e.g.
# ext-image-copy-capture-v1) in VARIABLE: wayland-protocols' own file where the build machine's
# has it (1.37 and later), else the program's minimal one, which speaks the same wire protocol.
function(wayland_staging_protocol variable protocols_dir name)
  string(REGEX REPLACE "-v[0-9]+$" "" folder ${name})
  set(xml ${protocols_dir}/staging/${folder}/${name}.xml)
  if(NOT EXISTS ${xml})
    set(xml ${PROJECT_SOURCE_DIR}/src/platform/wayland/protocols/${name}.xml)
  endif()
  set(${variable} ${xml} PARENT_SCOPE)
endfunction()
