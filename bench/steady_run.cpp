#include "steady_run.h"

#include <iostream>

namespace {
// Enough ticks for the first evictions to have happened: the live blocks then stay between
// thirty and fifty.
constexpr std::size_t steady_frames = 20;
}  // namespace

SteadyRun::SteadyRun(platform::Size screen) {
    const QuietStdout quiet;
    run_.emplace(random_, steady_frames, screen);
}

// Without a buffer the stream fails every write, silently; the state is cleared on the way
// back so that the report is written.
QuietStdout::QuietStdout() : saved_(std::cout.rdbuf(nullptr)) {}

QuietStdout::~QuietStdout() {
    std::cout.rdbuf(saved_);
    std::cout.clear();
}
