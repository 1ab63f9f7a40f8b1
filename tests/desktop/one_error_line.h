#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// One line on stderr, "meltdown-prank: " and then what failed, naming `naming`.
inline void expect_one_error_line(const std::string& error, const std::string& naming) {
    EXPECT_TRUE(error.starts_with("meltdown-prank: ")) << error;
    EXPECT_TRUE(error.ends_with("\n")) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_NE(error.find(naming), std::string::npos) << error;
}
