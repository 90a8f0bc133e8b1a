#pragma once

// Timing of native benchmarks: the best of several timed runs, each long enough to measure.

#include <algorithm>
#include <chrono>

namespace bench {

/// Nanoseconds per call of `run(n)`, which makes n calls: after a warm-up, n doubles from 1000
/// until one run lasts at least `minRunSec`, then the best of `repeats` runs of n calls counts.
template <class Run>
double bestNanosecondsPerCall(Run&& run, int repeats, double minRunSec) {
    using Clock = std::chrono::steady_clock;
    long calls = 1000;
    run(calls);
    for (;;) {
        const auto start = Clock::now();
        run(calls);
        if (std::chrono::duration<double>(Clock::now() - start).count() >= minRunSec) break;
        calls *= 2;
    }
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        run(calls);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / static_cast<double>(calls));
    }
    return best;
}

}  // namespace bench
