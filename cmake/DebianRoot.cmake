# Stages whose tests run the Linux program and tests built here in a root of another Debian
# release, on that release's desktops. The stage's first test makes the root (or keeps the one
# an earlier run of this checkout made); the others run in it, two at a time if ctest is asked
# to, and carry the stage's name as their label.
set(PRANK_DEBIAN_ROOT_SCRIPT ${PROJECT_SOURCE_DIR}/tests/support/debian_root.sh)
# The sway cases that each release's sway runs: the prank, scaled outputs, outputs that come
# and go, the screen lock, and a seat without a keyboard.
set(sway_cases PrankOnSway.* Sway/ScaledOutput.* OutputsMidRun.* ScreenLock.* NothingBeforeTheKeyboard.*)
list(JOIN sway_cases : PRANK_SWAY_CASES)

# The root's folder lies outside the checkout, which a run mounts inside the root.
function(debian_root_folder variable stage)
  string(MD5 checkout_id "${PROJECT_SOURCE_DIR}")
  string(SUBSTRING "${checkout_id}" 0 12 checkout_id)
  set(${variable} "/var/tmp/meltdown-prank-${stage}-${checkout_id}" PARENT_SCOPE)
endfunction()

function(debian_root_stage stage suite root)
  add_test(NAME ${stage}.root COMMAND ${PRANK_DEBIAN_ROOT_SCRIPT} make ${suite} ${root})
  set_tests_properties(${stage}.root PROPERTIES
    FIXTURES_SETUP ${stage} LABELS ${stage} TIMEOUT 1500)
endfunction()

# A GoogleTest program run in the root, which fails unless the filter names a test.
function(debian_root_gtest stage name root)
  add_test(NAME ${stage}.${name} COMMAND ${PRANK_DEBIAN_ROOT_SCRIPT} gtest ${root} ${ARGN})
  set_tests_properties(${stage}.${name} PROPERTIES
    LABELS ${stage} FIXTURES_REQUIRED ${stage} TIMEOUT 900)
endfunction()

# Any command run in the root.
function(debian_root_run stage name root)
  add_test(NAME ${stage}.${name} COMMAND ${PRANK_DEBIAN_ROOT_SCRIPT} run ${root} ${ARGN})
  set_tests_properties(${stage}.${name} PROPERTIES
    LABELS ${stage} FIXTURES_REQUIRED ${stage} TIMEOUT 900)
endfunction()
