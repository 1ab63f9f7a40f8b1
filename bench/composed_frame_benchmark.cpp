#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/raster.h"
#include "steady_run.h"

namespace {

using platform::Size;

// One steady frame as the Wayland window draws it on a fullscreen toplevel, where nothing lies
// beneath the window: the canvas at 80 % laid over the photograph's fifth, made once before.
void composed_frame(benchmark::State& state, Size screen) {
    const SteadyRun steady(screen);
    const std::vector<std::uint32_t> beneath =
        platform::part_at_opacity(test_desktop(screen), {0, 0, screen.width, screen.height}, 51);
    std::vector<std::uint32_t> pixels(beneath.size());
    platform::PixelTarget target{pixels.data(), screen, screen.width};
    target.opacity = 204;
    target.beneath = beneath.data();
    for (auto _ : state) {
        platform::draw_canvas(steady.canvas(), target);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(pixels.size() * 4));
}

// The yardstick: one copy of a frame of the same size.
void frame_copy(benchmark::State& state, Size screen) {
    const std::vector<std::uint32_t> source(std::size_t(screen.width) * screen.height, 0x336699);
    std::vector<std::uint32_t> pixels(source.size());
    for (auto _ : state) {
        std::memcpy(pixels.data(), source.data(), source.size() * 4);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(pixels.size() * 4));
}

}  // namespace

BENCHMARK_CAPTURE(composed_frame, 1920x1080, Size{1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame_copy, 1920x1080, Size{1920, 1080})->Unit(benchmark::kMicrosecond);
