#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// Something the window system could not do. The message names what failed and why, in the
// form "what failed: why", ready for one line on stderr.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one line that reports a start that failed, whatever ended it: a Failure says it itself,
// and the standard library's own exceptions (memory running out, above all) are put in the
// same form, so that no exception reaches the runtime's crash report.
std::string describe_failure(const std::exception& error);

// Runs `body` for a callback from a C library (libwayland, sd-bus), which an exception must
// not cross: the first failure is kept in `kept` for the caller to throw once the library has
// returned, and the bodies after it are skipped, since the program is on its way out.
template <typename Body>
void run_keeping_failure(std::exception_ptr& kept, Body&& body) noexcept {
    if (kept) return;
    try {
        std::forward<Body>(body)();
    } catch (...) {
        kept = std::current_exception();
    }
}

}  // namespace platform
