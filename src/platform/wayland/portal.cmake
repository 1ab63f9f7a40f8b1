# Capture through the desktop portal's Screenshot call: sd-bus for D-Bus, libpng for the file
# the portal hands back.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PRANK_SDBUS REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(PRANK_LIBPNG REQUIRED IMPORTED_TARGET libpng)

add_library(prank_portal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/png_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_answer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_permission.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_screenshot.cpp
)
target_link_libraries(prank_portal
  PUBLIC prank_platform
  PRIVATE PkgConfig::PRANK_SDBUS PkgConfig::PRANK_LIBPNG)
