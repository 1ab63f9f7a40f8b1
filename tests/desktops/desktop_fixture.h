#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness/desktop_shell.h"

namespace desktops_test {

// The desktop that the tests of one desktop share: it takes seconds to start, so it starts
// once, on first use, and ends with the test program. Its monitor shows `picture`, in which
// a wrong blend or a wrong place shows.
struct SharedDesktop {
    std::unique_ptr<DesktopShell> shell;
    Picture picture;
    std::string failure;  // why it did not start
};
SharedDesktop& shared_desktop(const std::string& name);  // "gnome" or "kde"

// The real program on one desktop, with a keyboard on its seat. On GNOME, the Screenshot
// portal has been answered "yes" beforehand, as a person who allowed it once would have:
// the prank needs that to start at all.
class OnDesktop : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program and waits until something covers the desktop; call through
    // ASSERT_NO_FATAL_FAILURE.
    void start_prank();
    // Escape must end it with status 0 and give the desktop back.
    void press_escape_and_expect_exit();

    DesktopShell* shell = nullptr;
    Picture desktop;
    std::unique_ptr<ChildProcess> prank;
};

// The lines the program wrote on standard error.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace desktops_test
