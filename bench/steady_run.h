#pragma once

#include <optional>

#include "headless_run.h"
#include "platform/random.h"

// The prank in its steady state on a headless screen of a given size: its picture and the
// thirty to fifty blocks that are live once it has ticked for a while. The prank stays alive,
// so the frame's picture can still be drawn.
class SteadyRun {
public:
    explicit SteadyRun(platform::Size screen);

    const platform::Canvas& canvas() const { return run_->frames().back().canvas; }
    std::vector<platform::Item> blocks() const {
        return HeadlessRun::blocks(run_->frames().back());
    }

private:
    platform::SeededRandom random_{20240611};
    std::optional<HeadlessRun> run_;
};

// Keeps the prank's "Taking screenshot..." out of the benchmark's report while it lives.
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    std::streambuf* saved_;
};
