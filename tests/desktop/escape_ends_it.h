#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "harness/child_process.h"

// The program's end once Escape has reached it, however it was typed: within `bound`, with
// status 0. Call through ASSERT_NO_FATAL_FAILURE.
inline void expect_escape_ends_it(desktop::ChildProcess& prank, std::chrono::milliseconds bound) {
    const auto status = prank.wait_for_exit(bound);
    ASSERT_TRUE(status) << "Escape did not end it; stderr: " << prank.standard_error();
    EXPECT_TRUE(status->exited_with(0)) << *status << "; stderr: " << prank.standard_error();
}
