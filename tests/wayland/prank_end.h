#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "escape_ends_it.h"
#include "harness/compositor.h"
#include "one_error_line.h"

namespace wayland_test {

enum class Line { whole, start };

// Waits for the program's end: `status`, or any failing one when none is given, and one line
// on stderr that is `line`, or starts with it.
inline void expect_end(desktop::ChildProcess& prank, std::optional<int> status,
                       const std::string& line, Line match = Line::whole) {
    const auto exit = prank.wait_for_exit(std::chrono::seconds(10));
    ASSERT_TRUE(exit) << "still running";
    if (status) {
        EXPECT_TRUE(exit->exited_with(*status)) << *exit;
    } else {
        EXPECT_EQ(exit->signal, 0) << *exit;
        EXPECT_NE(exit->code, 0) << *exit;
    }
    const std::string error = prank.standard_error();
    expect_one_error_line(error, line);
    if (match == Line::whole)
        EXPECT_EQ(error, "meltdown-prank: " + line + "\n");
    else
        EXPECT_TRUE(error.starts_with("meltdown-prank: " + line)) << error;
}

// Escape, typed on the seat of `compositor`, must end the program with status 0.
inline void press_escape_and_expect_exit(const Compositor& compositor,
                                         desktop::ChildProcess& prank) {
    ASSERT_TRUE(compositor.run({"wtype", "-s", "300", "-k", "Escape"}).status.exited_with(0));
    ASSERT_NO_FATAL_FAILURE(expect_escape_ends_it(prank, std::chrono::seconds(5)));
}

inline const std::string keyboard_guard_line =
    "cannot take the keyboard: the compositor did not give it to the overlay within a second, "
    "and without it Escape could not end the prank";

// For as long as the program runs: each time `as_before` reads the screen, `what` must be
// there as before the program started, and it must read at least `fewest` times. A reading
// that ends after the program has is left out: it may show the desktop come back.
template <typename AsBefore>
void expect_unchanged_while_it_runs(desktop::ChildProcess& prank, std::size_t fewest,
                                    AsBefore as_before, const std::string& what) {
    std::size_t readings = 0, changed = 0;
    while (prank.running()) {
        const bool same = as_before();
        if (!prank.running()) break;
        ++readings;
        if (!same) ++changed;
    }
    EXPECT_GE(readings, fewest) << "too few readings of the screen while the program ran";
    EXPECT_EQ(changed, 0u) << what << " changed in " << changed << " of " << readings
                           << " readings while the program ran";
}

// On a seat without a keyboard, from the capture on, the screen stays as it was
// (expect_unchanged_while_it_runs) until the keyboard guard ends the program with its line.
template <typename AsBefore>
void expect_unchanged_until_the_guard_ends(desktop::ChildProcess& prank, std::size_t fewest,
                                           AsBefore as_before, const std::string& what) {
    ASSERT_TRUE(prank.wait_for_output_lines(3, std::chrono::seconds(10))) << prank.standard_error();
    expect_unchanged_while_it_runs(prank, fewest, as_before, what + ", before the keyboard came,");
    expect_end(prank, 1, keyboard_guard_line);
}

}  // namespace wayland_test
