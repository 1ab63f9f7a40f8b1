#include <benchmark/benchmark.h>

#include "x11_present_benchmark.h"

// Google Benchmark's own main, with the benchmark that needs an X server added when there is
// one.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_x11_present();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
