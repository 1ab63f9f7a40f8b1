# Shared by the package tests, which are run by ctest.

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Runs one test of a desktop suite against `program`. A filter that matches no test would pass
# without running anything, so the summary must name exactly one.
run_suite_test() {
  local suite=$1 name=$2 program=$3 output status=0
  output=$(PRANK_UNDER_TEST=$program "$suite" --gtest_filter="$name" 2>&1) || status=$?
  echo "$output"
  ((status == 0)) || fail "$name failed with $program"
  grep -q '^\[  PASSED  \] 1 test\.$' <<<"$output" || fail "no test is named $name"
}
