// Native cost of the spline motion's path: building a CatmullRomSpline through 2, 10 and 50 waypoints
// with 200 samples per segment (once per run of a SplineMotion), and one nearest-point search at the
// middle of the path (once per control cycle), each the best of several timed runs.
//
// The waypoints wind forward in gentle waves, 0.3 m apart, after the start point (0, 0), as the spline
// motion builds its path; the search is hinted with the arc length it finds, as a following robot's is.

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_timing.hpp"
#include "libkelm-motion/src/catmull_rom_spline.hpp"

namespace {

using libkelm::motion::CatmullRomSpline;

constexpr int kSamplesPerSegment = 200;
constexpr double kSpacingM = 0.3;
constexpr double kWaveM = 0.1;
constexpr int kRepeats = 5;
constexpr double kMinRunSec = 0.2;

std::vector<Eigen::Vector2d> wavyPath(int waypoints) {
    std::vector<Eigen::Vector2d> points{Eigen::Vector2d::Zero()};
    for (int i = 0; i < waypoints; ++i) {
        points.emplace_back(kSpacingM * (i + 1), kWaveM * std::sin(i));
    }
    return points;
}

}  // namespace

int main() {
    std::printf("CatmullRomSpline, %d samples per segment, best of %d runs\n\n", kSamplesPerSegment, kRepeats);
    std::printf("%10s %14s %18s %22s\n", "waypoints", "table entries", "construction (us)", "nearest search (ns)");
    volatile double sink = 0.0;
    for (int waypoints : {2, 10, 50}) {
        const std::vector<Eigen::Vector2d> points = wavyPath(waypoints);
        const double construction = bench::bestNanosecondsPerCall(
            [&](long calls) {
                for (long i = 0; i < calls; ++i) {
                    const CatmullRomSpline spline(points, kSamplesPerSegment);
                    sink = sink + spline.totalLength();
                }
            },
            kRepeats, kMinRunSec);
        const CatmullRomSpline spline(points, kSamplesPerSegment);
        const Eigen::Vector2d middle = points[static_cast<std::size_t>(waypoints + 1) / 2];
        const double hint = spline.findNearestArcLength(middle, spline.totalLength() / 2.0);
        const double search = bench::bestNanosecondsPerCall(
            [&](long calls) {
                for (long i = 0; i < calls; ++i) {
                    sink = sink + spline.findNearestArcLength(middle, hint);
                }
            },
            kRepeats, kMinRunSec);
        std::printf("%10d %14d %18.1f %22.1f\n", waypoints, waypoints * kSamplesPerSegment + 1, construction / 1000.0,
                    search);
    }
    return 0;
}
