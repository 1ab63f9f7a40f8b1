#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/raster.h"
#include "steady_run.h"

namespace {

using platform::Size;

// One steady frame as the Wayland window draws it at 80 %, laid over `beneath` when given.
void frame_at_opacity(benchmark::State& state, Size screen, const platform::Image* beneath) {
    const SteadyRun steady(screen);
    std::vector<std::uint32_t> pixels(std::size_t(screen.width) * std::size_t(screen.height));
    const platform::PixelTarget target{pixels.data(), screen, screen.width, {}, 204, beneath};
    for (auto _ : state) {
        platform::draw_canvas(steady.canvas(), target);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(pixels.size() * 4));
}

// On a fullscreen toplevel, where nothing lies beneath the window: the canvas laid over a fifth
// of the photograph.
void composed_frame(benchmark::State& state, Size screen) {
    const platform::Image photograph = test_desktop(screen);
    frame_at_opacity(state, screen, &photograph);
}

// On the layer shell: the photograph premultiplied as it is copied.
void translucent_frame(benchmark::State& state, Size screen) {
    frame_at_opacity(state, screen, nullptr);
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
BENCHMARK_CAPTURE(translucent_frame, 1920x1080, Size{1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame_copy, 1920x1080, Size{1920, 1080})->Unit(benchmark::kMicrosecond);
