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
// A desktop like the shared one, for one test alone: for what would outlast the test, such as
// a question of the desktop's left open.
SharedDesktop own_desktop(const std::string& name);

// The real program on one desktop, with a keyboard on its seat.
class OnADesktop : public testing::Test {
protected:
    // Takes the shared desktop `name`, and answers the Screenshot portal's question "yes"
    // beforehand, as a person who allowed it once would have: the prank needs that to start
    // at all where the portal asks.
    void use_desktop(const std::string& name);
    // A desktop of the test's own that has never been asked, whose question stays open.
    void use_own_unanswered_desktop(const std::string& name);
    void TearDown() override;

    // Starts the program and waits until its glitches cover the desktop; call through
    // ASSERT_NO_FATAL_FAILURE.
    void start_prank();
    // Escape must end it with status 0 and give the desktop back.
    void press_escape_and_expect_exit();

    std::string desktop_name;
    DesktopShell* shell = nullptr;
    Picture desktop;
    std::unique_ptr<ChildProcess> prank;

private:
    SharedDesktop own_;
};

// The same, once on each desktop named by the parameter.
class OnDesktop : public OnADesktop, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override { use_desktop(GetParam()); }
};

// The lines the program wrote on standard error.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace desktops_test
