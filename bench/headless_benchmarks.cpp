#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "overlay/meltdown_prank.h"
#include "platform/raster.h"
#include "steady_run.h"

namespace {

using platform::Size;

// One turn of the event loop: a tick (ten attempts, the evictions, the shake, the background)
// and the frame that the headless window records for it. The virtual clock makes the 30 ms
// wait cost nothing, so this is all the work the program does for a frame apart from drawing.
void tick(benchmark::State& state, Size screen) {
    platform::headless::HeadlessPlatform platform(test_desktop(screen));
    platform.time_limit = platform::Clock::duration::max();
    platform.on_frame = [&state](platform::headless::HeadlessWindow& window) {
        // The recording would grow with every frame; only the loop's own work is measured.
        window.frames.clear();
        if (!state.KeepRunning()) window.press(platform::Key::escape);
    };
    platform::SeededRandom random(1);
    const QuietStdout quiet;
    const MeltdownPrank prank(platform, random);
}

// One steady frame drawn in software, as the Windows backend draws it into its DIB section
// before copying that to the screen: the picture, the background strips and the blocks.
void draw_canvas(benchmark::State& state, Size screen) {
    const SteadyRun steady(screen);
    std::vector<std::uint32_t> pixels(std::size_t(screen.width) * std::size_t(screen.height));
    const platform::PixelTarget target{pixels.data(), screen, screen.width};
    for (auto _ : state) {
        platform::draw_canvas(steady.canvas(), target);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(pixels.size() * 4));
}

}  // namespace

BENCHMARK_CAPTURE(tick, 1920x1080, Size{1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, 3840x2160, Size{3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_canvas, 1920x1080, Size{1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw_canvas, 3840x2160, Size{3840, 2160})->Unit(benchmark::kMillisecond);
