#pragma once

#include <chrono>
#include <thread>

namespace desktop {

// Asks `done` until it holds or `timeout` has passed; returns its last answer. Tests wait
// this way rather than sleeping for a fixed time, so they are as fast as the machine allows
// and still pass on a slow one.
template <class Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace desktop
