# Holds README.md, docs/desktops.md and the configured manual page to what the program is:
#   - the manual page and the package names in the README carry the project's version;
#   - the exit statuses the program uses are those the manual page's EXIT STATUS and
#     docs/desktops.md's "Exit status" list, and the README's "status N" mentions are among
#     them and name each;
#   - the environment variables the program reads, itself or through the libraries it calls,
#     are those the manual page's ENVIRONMENT and docs/desktops.md's "Environment" list, no
#     more and no fewer.
# The manual page lists each status and variable as a .TP entry with a .B tag (more variables
# of one entry in .TQ tags); desktops.md as a list item that starts with it in backquotes (more
# variables of one item after commas).
#
#   cmake -DSOURCE_DIR=<checkout> -DMAN_PAGE=<configured meltdown-prank.6> -P docs_agree.cmake
cmake_minimum_required(VERSION 3.20)
foreach(input SOURCE_DIR MAN_PAGE)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "docs_agree: pass -D${input}=...")
  endif()
endforeach()

set(problems "")
macro(problem text)
  string(APPEND problems "  ${text}\n")
endmacro()

# The text of `document` from the line `heading` to the next line that starts with `next`.
function(section out document heading next)
  string(FIND "${document}" "\n${heading}\n" start)
  if(start EQUAL -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${document}" ${start} -1 rest)
  string(LENGTH "\n${heading}\n" skip)
  string(SUBSTRING "${rest}" ${skip} -1 rest)
  string(FIND "${rest}" "\n${next}" end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${rest}" 0 ${end} rest)
  endif()
  set(${out} "\n${rest}" PARENT_SCOPE)
endfunction()

# The first group of every match of `regex` in `text`, sorted, without repeats.
function(captures out regex text)
  set(found "")
  string(REGEX MATCHALL "${regex}" matches "${text}")
  foreach(match IN LISTS matches)
    string(REGEX MATCH "${regex}" ignored "${match}")
    list(APPEND found "${CMAKE_MATCH_1}")
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Reports what `have` lacks of `want`, and what it has beyond it. (Lists such as "0" are
# false to if(), hence the comparisons with "".)
function(compare what document want have)
  set(missing ${want})
  set(extra ${have})
  if(NOT "${have}" STREQUAL "")
    list(REMOVE_ITEM missing ${have})
  endif()
  if(NOT "${want}" STREQUAL "")
    list(REMOVE_ITEM extra ${want})
  endif()
  set(found "${problems}")
  if(NOT "${missing}" STREQUAL "")
    string(APPEND found "  ${document}: ${what} missing: ${missing}\n")
  endif()
  if(NOT "${extra}" STREQUAL "")
    string(APPEND found "  ${document}: ${what} that the program does not have: ${extra}\n")
  endif()
  set(problems "${found}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/README.md" readme)
file(READ "${SOURCE_DIR}/docs/desktops.md" desktops)
file(READ "${MAN_PAGE}" man)
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
set(code "")
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  string(APPEND code "${text}\n")
endforeach()

# The version.
file(READ "${SOURCE_DIR}/CMakeLists.txt" top)
if(NOT top MATCHES "project\\([^)]* VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "docs_agree: no VERSION in the project() of the top CMakeLists.txt")
endif()
set(version "${CMAKE_MATCH_1}")
if(man MATCHES "^\\.TH [^\n]*\"meltdown-prank ([^\"]*)\"")
  if(NOT CMAKE_MATCH_1 STREQUAL version)
    problem("the manual page: version ${CMAKE_MATCH_1}, not ${version}")
  endif()
else()
  problem("the manual page: no \"meltdown-prank VERSION\" in its .TH line")
endif()
captures(readme_versions "meltdown-prank[-_]([0-9]+\\.[0-9]+\\.[0-9]+)[-_]" "${readme}")
compare("package version" README.md "${version}" "${readme_versions}")

# The exit statuses: what main returns, and what ends the process anywhere else.
file(READ "${SOURCE_DIR}/src/main.cpp" main)
captures(returned "return ([0-9]+)" "${main}")
captures(exited "[A-Za-z_]*[Ee]xit[A-Za-z]*\\(([0-9]+)\\)" "${code}")
captures(terminated "TerminateProcess\\([^;]*, *([0-9]+)\\)" "${code}")
set(statuses ${returned} ${exited} ${terminated})
list(REMOVE_DUPLICATES statuses)
list(SORT statuses)
if("${returned}" STREQUAL "")
  message(FATAL_ERROR "docs_agree: found no status that main returns")
endif()
section(man_statuses_text "${man}" ".SH EXIT STATUS" ".SH ")
captures(man_statuses "\n\\.TP\n\\.B ([0-9]+)\n" "${man_statuses_text}")
compare("exit statuses (EXIT STATUS)" "the manual page" "${statuses}" "${man_statuses}")
section(desktops_statuses_text "${desktops}" "## Exit status" "## ")
captures(desktops_statuses "\n- `([0-9]+)`" "${desktops_statuses_text}")
compare("exit statuses (Exit status)" docs/desktops.md "${statuses}" "${desktops_statuses}")
captures(readme_statuses "status[ \n]+([0-9]+)" "${readme}")
compare("exit statuses" README.md "${statuses}" "${readme_statuses}")

# The environment: every call with one all-capital string literal reads that variable
# (getenv, and helpers that pass a name on to it), every GetEnvironmentVariable names one; and
# the libraries read what they read for the calls below, when the program makes them: as
# Debian 12's libwayland-client 1.21, libxkbcommon 1.5, libX11 1.8 (with libXau and the
# libXcursor it loads) and libsystemd 252 read them. An entry "call:VARIABLE:FLAG" counts only
# when the code never names FLAG, which keeps the library from reading it.
captures(read_itself "[A-Za-z_]+\\(\"([A-Z][A-Z0-9_]*)\"\\)" "${code}")
captures(read_on_windows "GetEnvironmentVariable[AW]?\\(L?\"([A-Z][A-Z0-9_]*)\"" "${code}")
set(variables ${read_itself} ${read_on_windows})
if("${variables}" STREQUAL "")
  message(FATAL_ERROR "docs_agree: found no environment variable that the program reads")
endif()
set(xkb_names XKB_CONTEXT_NO_ENVIRONMENT_NAMES)
set(xkb_includes XKB_CONTEXT_NO_DEFAULT_INCLUDES)
foreach(library_read
    # libwayland-client: the socket, and its log of every message
    "wl_display_connect:WAYLAND_DISPLAY" "wl_display_connect:WAYLAND_SOCKET"
    "wl_display_connect:XDG_RUNTIME_DIR" "wl_display_connect:WAYLAND_DEBUG"
    # xkbcommon: its log, the default names of a keymap, the paths it includes files from
    "xkb_context_new:XKB_LOG_LEVEL" "xkb_context_new:XKB_LOG_VERBOSITY"
    "xkb_context_new:XKB_DEFAULT_RULES:${xkb_names}" "xkb_context_new:XKB_DEFAULT_MODEL:${xkb_names}"
    "xkb_context_new:XKB_DEFAULT_LAYOUT:${xkb_names}"
    "xkb_context_new:XKB_DEFAULT_VARIANT:${xkb_names}"
    "xkb_context_new:XKB_DEFAULT_OPTIONS:${xkb_names}"
    "xkb_context_new:XKB_CONFIG_ROOT:${xkb_includes}"
    "xkb_context_new:XKB_CONFIG_EXTRA_PATH:${xkb_includes}"
    "xkb_context_new:XDG_CONFIG_HOME:${xkb_includes}" "xkb_context_new:HOME:${xkb_includes}"
    # Xlib: the display, the authority file (libXau), the keyboard extension
    "XOpenDisplay:DISPLAY" "XOpenDisplay:XAUTHORITY" "XOpenDisplay:HOME"
    "XOpenDisplay:XKB_DISABLE" "XOpenDisplay:XKB_FORCE" "XOpenDisplay:XKB_DEBUG"
    # libXcursor, which Xlib loads for a cursor made of pixmaps, and the X resources it asks
    "XCreatePixmapCursor:XCURSOR_CORE" "XCreatePixmapCursor:XCURSOR_ANIM"
    "XCreatePixmapCursor:XCURSOR_DITHER" "XCreatePixmapCursor:XCURSOR_SIZE"
    "XCreatePixmapCursor:XCURSOR_THEME" "XCreatePixmapCursor:XCURSOR_THEME_CORE"
    "XCreatePixmapCursor:XCURSOR_PATH" "XCreatePixmapCursor:XCURSOR_DISCOVER"
    "XCreatePixmapCursor:XENVIRONMENT"
    # sd-bus: the session bus, and the bound on a call made before the program sets its own
    "sd_bus_open_user:DBUS_SESSION_BUS_ADDRESS" "sd_bus_open_user:XDG_RUNTIME_DIR"
    "sd_bus_open_user:SYSTEMD_BUS_TIMEOUT")
  string(REPLACE ":" ";" entry "${library_read}")
  list(GET entry 0 call)
  list(GET entry 1 variable)
  string(FIND "${code}" "${call}(" at)
  set(kept_out -1)
  list(LENGTH entry fields)
  if(fields EQUAL 3)
    list(GET entry 2 flag)
    string(FIND "${code}" "${flag}" kept_out)
  endif()
  if(NOT at EQUAL -1 AND kept_out EQUAL -1)
    list(APPEND variables ${variable})
  endif()
endforeach()
list(REMOVE_DUPLICATES variables)
list(SORT variables)
section(man_environment_text "${man}" ".SH ENVIRONMENT" ".SH ")
# Every line ends twice, so that a .TQ tag's match does not take the line end that the next
# one starts from.
string(REPLACE "\n" "\n\n" man_environment_lines "${man_environment_text}")
captures(man_variables "\n\\.T[PQ]\n\n\\.B ([A-Z][A-Z0-9_]*)\n" "${man_environment_lines}")
compare("variables (ENVIRONMENT)" "the manual page" "${variables}" "${man_variables}")
section(desktops_environment_text "${desktops}" "## Environment" "## ")
# An item's variables: the backquoted names before its colon.
captures(desktops_heads "\n- (`[A-Z][A-Z0-9_]*`(,[ \n]+`[A-Z][A-Z0-9_]*`)*):" "${desktops_environment_text}")
set(desktops_variables "")
foreach(head IN LISTS desktops_heads)
  captures(names "`([A-Z][A-Z0-9_]*)`" "${head}")
  list(APPEND desktops_variables ${names})
endforeach()
list(REMOVE_DUPLICATES desktops_variables)
list(SORT desktops_variables)
compare("variables (Environment)" docs/desktops.md "${variables}" "${desktops_variables}")

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "The documentation does not agree with the program:\n${problems}")
endif()
message(STATUS "version ${version}; exit statuses ${statuses}; variables ${variables}")
