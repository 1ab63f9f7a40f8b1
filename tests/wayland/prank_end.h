#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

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
    const auto status = prank.wait_for_exit(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->exited_with(0)) << *status << "; stderr: " << prank.standard_error();
}

}  // namespace wayland_test
