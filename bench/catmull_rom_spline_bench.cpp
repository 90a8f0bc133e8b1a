// Native cost of the spline motion's path: building a CatmullRomSpline through 2, 10 and 50 waypoints
// with 200 samples per segment (once per run of a SplineMotion), and one nearest-point search at the
// middle of the path (once per control cycle), each the best of several timed runs.
//
// The waypoints wind forward in gentle waves, 0.3 m apart, after the start point (0, 0), as the spline
// motion builds its path; the search is hinted with the arc length it finds, as a following robot's is.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "libkelm-motion/src/catmull_rom_spline.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using libkelm::motion::CatmullRomSpline;

constexpr int kSamplesPerSegment = 200;
constexpr double kSpacingM = 0.3;
constexpr double kWaveM = 0.1;
constexpr int kRepeats = 5;
constexpr int kConstructions = 200;
constexpr int kSearches = 100000;

std::vector<Eigen::Vector2d> wavyPath(int waypoints) {
    std::vector<Eigen::Vector2d> points{Eigen::Vector2d::Zero()};
    for (int i = 0; i < waypoints; ++i) {
        points.emplace_back(kSpacingM * (i + 1), kWaveM * std::sin(i));
    }
    return points;
}

// Best time per call of `body` over kRepeats runs of `calls` calls, in nanoseconds.
template <class Body>
double bestNs(int calls, Body body) {
    double best = 1e300;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) {
            body();
        }
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
    }
    return best;
}

}  // namespace

int main() {
    std::printf("CatmullRomSpline, %d samples per segment, best of %d runs\n\n", kSamplesPerSegment, kRepeats);
    std::printf("%10s %14s %18s %22s\n", "waypoints", "table entries", "construction (us)", "nearest search (ns)");
    volatile double sink = 0.0;
    for (int waypoints : {2, 10, 50}) {
        const std::vector<Eigen::Vector2d> points = wavyPath(waypoints);
        const double construction = bestNs(kConstructions, [&] {
            const CatmullRomSpline spline(points, kSamplesPerSegment);
            sink = sink + spline.totalLength();
        });
        const CatmullRomSpline spline(points, kSamplesPerSegment);
        const Eigen::Vector2d middle = points[static_cast<std::size_t>(waypoints + 1) / 2];
        const double hint = spline.findNearestArcLength(middle, spline.totalLength() / 2.0);
        const double search = bestNs(kSearches, [&] { sink = sink + spline.findNearestArcLength(middle, hint); });
        std::printf("%10d %14d %18.1f %22.1f\n", waypoints, waypoints * kSamplesPerSegment + 1, construction / 1000.0,
                    search);
    }
    return 0;
}
