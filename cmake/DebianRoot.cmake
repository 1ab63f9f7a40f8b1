# Stages whose tests run the Linux program and tests built here in a root of another Debian
# release, on that release's desktops. The stage's first test makes the root (or keeps the one
# an earlier run of this checkout made); the others run in it, two at a time if ctest is asked
# to, and carry the stage's name as their label.
set(PRANK_DEBIAN_ROOT_SCRIPT ${PROJECT_SOURCE_DIR}/tests/support/debian_root.sh)
# The sway cases that each release's sway runs: the prank, a pointer that never moves, scaled
# outputs, outputs that come and go, the screen lock, and a seat without a keyboard.
set(sway_cases PrankOnSway.* OnSway/StillPointer.* Sway/ScaledOutput.* OutputsMidRun.* ScreenLock.*
    NothingBeforeTheKeyboard.*)
list(JOIN sway_cases : PRANK_SWAY_CASES)

# The stage's root and its first test, which makes it. The root lies in the cache variable
# PRANK_<STAGE>_ROOT, by default where this checkout keeps it (where the test command, which
# starts making the Debian 13 root before the builds, finds it too); `root` names it for the
# stage's other tests.
macro(debian_root_stage stage suite)
  string(TOUPPER ${stage} stage_upper)
  execute_process(COMMAND ${PRANK_DEBIAN_ROOT_SCRIPT} default-root ${stage}
    OUTPUT_VARIABLE default_root OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(PRANK_${stage_upper}_ROOT "${default_root}" CACHE PATH
      "The root of the ${stage} stage's tests, made by the first of them")
  set(root ${PRANK_${stage_upper}_ROOT})
  add_test(NAME ${stage}.root COMMAND ${PRANK_DEBIAN_ROOT_SCRIPT} make ${suite} ${root})
  set_tests_properties(${stage}.root PROPERTIES
    FIXTURES_SETUP ${stage} LABELS ${stage} TIMEOUT 1500)
endmacro()

# A command run in the root, with the build folder seen there wherever it lies.
function(debian_root_test stage name action root)
  add_test(NAME ${stage}.${name} COMMAND ${PRANK_DEBIAN_ROOT_SCRIPT} ${action} ${root} ${ARGN})
  set_tests_properties(${stage}.${name} PROPERTIES
    LABELS ${stage} FIXTURES_REQUIRED ${stage} TIMEOUT 900
    ENVIRONMENT PRANK_BUILD_DIR=${PROJECT_BINARY_DIR})
endfunction()

# A GoogleTest program run in the root, which fails unless the filter names a test.
function(debian_root_gtest stage name root)
  debian_root_test(${stage} ${name} gtest ${root} ${ARGN})
endfunction()

# Any command run in the root.
function(debian_root_run stage name root)
  debian_root_test(${stage} ${name} run ${root} ${ARGN})
endfunction()

# The .deb made here, as a person of that release gets it: lintian's verdict, installed with
# apt, run and removed. Only where the packages were made.
function(debian_root_deb stage root)
  if(PRANK_DEB_FILE)
    debian_root_run(${stage} deb ${root} ${PROJECT_SOURCE_DIR}/tests/package/deb_test.sh
                    ${PRANK_DEB_FILE} $<TARGET_FILE:desktop_tests> ${PROJECT_VERSION})
  endif()
endfunction()
