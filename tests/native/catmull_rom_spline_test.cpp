#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libkelm-motion/src/catmull_rom_spline.hpp"

using Eigen::Vector2d;
using libkelm::motion::CatmullRomSpline;
using libkelm::motion::SplineParameter;

namespace {

constexpr int kSamples = 200;

// The same centripetal curve in its Hermite form (tangents from the knots), written independently of
// the Barry-Goldman pyramid of the class. `alpha` 0.5 is centripetal, 0 uniform.
Vector2d hermitePoint(const std::vector<Vector2d>& c, double alpha, double u) {
    auto gap = [alpha](const Vector2d& a, const Vector2d& b) { return std::pow((b - a).norm(), alpha); };
    const double t1 = gap(c[0], c[1]);
    const double t2 = t1 + gap(c[1], c[2]);
    const double t3 = t2 + gap(c[2], c[3]);
    const double span = t2 - t1;
    const Vector2d m1 = span * ((c[1] - c[0]) / t1 - (c[2] - c[0]) / t2 + (c[2] - c[1]) / span);
    const Vector2d m2 = span * ((c[2] - c[1]) / span - (c[3] - c[1]) / (t3 - t1) + (c[3] - c[2]) / (t3 - t2));
    const double u2 = u * u;
    const double u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * c[1] + (u3 - 2 * u2 + u) * m1 + (-2 * u3 + 3 * u2) * c[2] + (u3 - u2) * m2;
}

double hermiteChordLength(const std::vector<Vector2d>& given, double alpha, int samples) {
    std::vector<Vector2d> c{2 * given[0] - given[1]};
    c.insert(c.end(), given.begin(), given.end());
    c.push_back(2 * given.back() - given[given.size() - 2]);
    double length = 0.0;
    for (std::size_t i = 0; i + 3 < c.size(); ++i) {
        const std::vector<Vector2d> four(c.begin() + static_cast<long>(i), c.begin() + static_cast<long>(i) + 4);
        Vector2d previous = four[1];
        for (int k = 1; k <= samples; ++k) {
            const Vector2d q = hermitePoint(four, alpha, static_cast<double>(k) / samples);
            length += (q - previous).norm();
            previous = q;
        }
    }
    return length;
}

// The arc-length table rebuilt from evaluate: the sum of the chords between consecutive samples.
std::vector<double> arcLengthTable(const CatmullRomSpline& spline, int segments) {
    std::vector<double> table{0.0};
    Vector2d previous = spline.evaluate(0, 0.0);
    for (int i = 0; i < segments; ++i) {
        for (int k = 1; k <= kSamples; ++k) {
            const Vector2d point = spline.evaluate(i, static_cast<double>(k) / kSamples);
            table.push_back(table.back() + (point - previous).norm());
            previous = point;
        }
    }
    return table;
}

// Table indices [first, last] that a search scans for the arc lengths [lo, hi] of its window.
struct ScanWindow {
    int first;
    int last;
};

// The window as the path's contract states it: from the last entry at or below lo to the first entry
// above hi, found in the arc-length table by a plain walk.
ScanWindow arcLengthWindow(const std::vector<double>& table, double lo, double hi) {
    const int size = static_cast<int>(table.size());
    int first = 0;
    while (first + 1 < size && table[static_cast<std::size_t>(first) + 1] <= lo) {
        ++first;
    }
    int last = 0;
    while (last + 1 < size && table[static_cast<std::size_t>(last)] <= hi) {
        ++last;
    }
    return {first, last};
}

// The window by index, in even steps of the total length: as if the arc length grew evenly along the
// table, which it does on an evenly sampled straight path.
ScanWindow evenIndexWindow(const std::vector<double>& table, double lo, double hi) {
    const int size = static_cast<int>(table.size());
    const double step = table.back() / (size - 1);
    return {std::max(0, static_cast<int>(std::trunc(lo / step))),
            std::min(static_cast<int>(std::trunc(hi / step)) + 1, size - 1)};
}

using WindowRule = ScanWindow (*)(const std::vector<double>& table, double lo, double hi);

// The search over both windows: every entry that either holds.
const std::vector<WindowRule> kBothWindows{&evenIndexWindow, &arcLengthWindow};

// The nearest-point search step by step as the path's contract states it: over every table entry that
// one of the windows holds, in ascending order, through pointAt and tangentAt only.
double unprunedNearest(const CatmullRomSpline& spline, const std::vector<double>& table, const Vector2d& q,
                       double hint, const std::vector<WindowRule>& windowRules = kBothWindows) {
    const double total = spline.totalLength();
    const double window = 0.25 * total;
    double best = hint;
    double bestD2 = (spline.pointAt(hint) - q).squaredNorm();
    std::vector<ScanWindow> windows;
    for (const WindowRule rule : windowRules) {
        windows.push_back(rule(table, std::max(hint - window, 0.0), std::min(hint + window, total)));
    }
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const auto holds = [i](const ScanWindow& w) { return w.first <= i && i <= w.last; };
        if (std::none_of(windows.begin(), windows.end(), holds)) {
            continue;
        }
        const double d2 = (spline.pointAt(table[static_cast<std::size_t>(i)]) - q).squaredNorm();
        if (d2 < bestD2) {
            best = table[static_cast<std::size_t>(i)];
            bestD2 = d2;
        }
    }
    const double lo = std::max(best - window, 0.0);
    const double hi = std::min(best + window, total);
    double s = best;
    for (int iteration = 0; iteration < 5; ++iteration) {
        const Vector2d p = spline.pointAt(s);
        const Vector2d t = spline.tangentAt(s);
        if (t.norm() < 1e-12 || std::fabs(2.0 * t.dot(t)) < 1e-12) {
            break;
        }
        s = std::min(std::max(s - 2.0 * (p - q).dot(t) / (2.0 * t.dot(t)), lo), hi);
    }
    return (spline.pointAt(s) - q).squaredNorm() <= bestD2 ? s : best;
}

// Path number `path` of a series: 2 to 10 unevenly spaced points on a wavy course, every fourth path
// with its end point repeated.
std::vector<Vector2d> randomCurvedPath(int path, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Vector2d> points;
    for (int i = 0; i < 2 + path % 9; ++i) {
        points.emplace_back(0.3 * i + 0.2 * unit(random), 0.5 * unit(random));
    }
    if (path % 4 == 0) {
        points.push_back(points.back());
    }
    return points;
}

std::string constructionError(std::vector<Vector2d> points, int samples) {
    try {
        CatmullRomSpline spline(std::move(points), samples);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace

TEST(CatmullRomSplineConstruction, RefusesTooFewPointsAndNegativeSampleCounts) {
    EXPECT_EQ(constructionError({}, kSamples), "CatmullRomSpline requires at least 2 waypoints");
    EXPECT_EQ(constructionError({{1.0, 2.0}}, kSamples), "CatmullRomSpline requires at least 2 waypoints");
    EXPECT_EQ(constructionError({{0.0, 0.0}, {1.0, 0.0}}, -1), "CatmullRomSpline requires a non-negative sample count");
}

TEST(CatmullRomSplineGeometry, StraightPathHasTheDistanceAsLengthAndArcLengthAsPosition) {
    const CatmullRomSpline spline({{0.0, 0.0}, {3.0, 4.0}}, kSamples);
    EXPECT_NEAR(spline.totalLength(), 5.0, 1e-12);
    for (double s : {0.0, 0.7, 2.5, 4.99, 5.0}) {
        const Vector2d p = spline.pointAt(s);
        EXPECT_NEAR(p.x(), 0.6 * s, 1e-9) << s;
        EXPECT_NEAR(p.y(), 0.8 * s, 1e-9) << s;
    }
    // The tangent is the derivative by the segment parameter: the whole chord per unit of u.
    EXPECT_NEAR(spline.tangentAt(2.5).x(), 3.0, 1e-6);
    EXPECT_NEAR(spline.tangentAt(2.5).y(), 4.0, 1e-6);
}

TEST(CatmullRomSplineGeometry, BentPathLengthUsesCentripetalKnots) {
    // Unequal gaps, so centripetal and uniform knots give visibly different curves.
    const std::vector<Vector2d> given{{0.0, 0.0}, {2.0, 0.0}, {2.2, 0.3}, {0.5, 1.5}};
    const CatmullRomSpline spline(given, kSamples);
    const double centripetal = hermiteChordLength(given, 0.5, kSamples);
    EXPECT_NEAR(spline.totalLength(), centripetal, 1e-9);
    EXPECT_GT(std::fabs(hermiteChordLength(given, 0.0, kSamples) - centripetal), 1e-3);
}

TEST(CatmullRomSplineGeometry, SegmentsPassThroughTheGivenPoints) {
    const std::vector<Vector2d> given{{0.0, 0.0}, {1.0, 0.5}, {1.5, 1.5}};
    const CatmullRomSpline spline(given, kSamples);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(spline.evaluate(i, 0.0).isApprox(given[static_cast<std::size_t>(i)], 1e-12)) << i;
        EXPECT_LT((spline.evaluate(i, 1.0) - given[static_cast<std::size_t>(i) + 1]).norm(), 1e-12) << i;
    }
    EXPECT_LT((spline.pointAt(spline.totalLength()) - given.back()).norm(), 1e-12);
}

TEST(CatmullRomSplineGeometry, CoincidentPointsKeepTheCurveFinite) {
    const CatmullRomSpline spline({{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}}, kSamples);
    EXPECT_NEAR(spline.totalLength(), hermiteChordLength({{0.0, 0.0}, {1.0, 0.0}}, 0.5, kSamples) + 1.0, 0.05);
    for (double s = 0.0; s <= spline.totalLength(); s += 0.01) {
        EXPECT_TRUE(spline.pointAt(s).allFinite()) << s;
        EXPECT_TRUE(spline.tangentAt(s).allFinite()) << s;
    }
}

TEST(CatmullRomSplineLocate, ClampsAndNeverInterpolatesAcrossASegmentBoundary) {
    const CatmullRomSpline spline({{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}}, kSamples);
    const SplineParameter before = spline.locate(-1.0);
    EXPECT_EQ(before.segment, 0);
    EXPECT_EQ(before.u, 0.0);
    const SplineParameter after = spline.locate(spline.totalLength() + 1.0);
    EXPECT_EQ(after.segment, 1);
    EXPECT_EQ(after.u, 1.0);

    bool crossed = false;
    for (double s = 0.9; s < 1.2; s += 1e-5) {
        const SplineParameter p = spline.locate(s);
        if (p.segment == 1) {
            crossed = true;
            EXPECT_GE(p.u, 1.0 / kSamples) << "a parameter between the boundary samples at s=" << s;
        }
    }
    EXPECT_TRUE(crossed);
}

TEST(CatmullRomSplineNearest, RefinesAlongTheParameterDerivativeOnAStraightPath) {
    // On this path s = x and the tangent is (2, 0) per unit of u, so each refinement step moves only
    // half of the way: from the table entry 0.70 five steps leave 1/32 of the remaining 0.0037.
    const CatmullRomSpline spline({{0.0, 0.0}, {2.0, 0.0}}, kSamples);
    const double found = spline.findNearestArcLength({0.7037, 0.3}, 0.6);
    EXPECT_NEAR(found, 0.7037 - 0.0037 / 32.0, 1e-9);
}

TEST(CatmullRomSplineNearest, SearchesOnlyAroundTheHint) {
    const CatmullRomSpline spline({{0.0, 0.0}, {2.0, 0.0}}, kSamples);
    // The scan reaches a quarter of the length past the hint and the refinement another quarter.
    const double found = spline.findNearestArcLength({1.9, 0.0}, 0.0);
    EXPECT_GT(found, 0.5);
    EXPECT_LE(found, 0.51 + 0.5 + 1e-9);
    EXPECT_NEAR(spline.findNearestArcLength({1.9, 0.0}, 1.5), 1.9, 1e-6);
}

TEST(CatmullRomSplineNearest, StaysOnThePathForQueriesOnIt) {
    const CatmullRomSpline spline({{0.0, 0.0}, {1.0, 0.5}, {1.5, 1.5}, {0.5, 2.0}}, kSamples);
    for (double s = 0.05; s < spline.totalLength(); s += 0.1) {
        const double found = spline.findNearestArcLength(spline.pointAt(s), s - 0.03);
        EXPECT_GE(found, 0.0);
        EXPECT_LE(found, spline.totalLength());
        EXPECT_LT((spline.pointAt(found) - spline.pointAt(s)).norm(), 1e-3) << s;
    }
}

TEST(CatmullRomSplineNearest, DegeneratePathsAnswerZero) {
    const CatmullRomSpline unsampled({{0.0, 0.0}, {1.0, 0.0}}, 0);
    EXPECT_EQ(unsampled.totalLength(), 0.0);
    EXPECT_EQ(unsampled.findNearestArcLength({0.5, 0.5}, 0.3), 0.0);
    const CatmullRomSpline point({{1.0, 1.0}, {1.0, 1.0}}, kSamples);
    EXPECT_LT(point.totalLength(), 1e-12);
    EXPECT_EQ(point.findNearestArcLength({0.0, 0.0}, 0.0), 0.0);
    EXPECT_TRUE(point.tangentAt(0.0).isZero());
}

TEST(CatmullRomSplineNearest, NonFiniteHintsAndQueriesScanNothing) {
    const CatmullRomSpline spline({{0.0, 0.0}, {2.0, 0.0}}, kSamples);
    const double nan = std::nan("");
    EXPECT_TRUE(std::isnan(spline.findNearestArcLength({1.0, 0.0}, nan)));
    EXPECT_EQ(spline.findNearestArcLength({nan, 0.0}, 0.4), 0.4);
    EXPECT_EQ(spline.findNearestArcLength({1.0, 0.0}, 1e300), spline.totalLength());
}

// Past the end of a path whose last segment has length zero, the path point at the clamped hint is the
// end point and its tangent is zero; with no table entry strictly nearer, the hint itself is the answer.
TEST(CatmullRomSplineNearest, HintPastAnEndWithoutTangentIsReturnedUnchanged) {
    const CatmullRomSpline spline({{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}}, kSamples);
    const double hint = spline.totalLength() + 0.1;
    ASSERT_TRUE(spline.tangentAt(hint).isZero());
    EXPECT_EQ(spline.findNearestArcLength({1.0, 5.0}, hint), hint);
}

// The search steps over table entries that cannot be nearer and keeps the table's points: neither may
// change a result. Random paths (some with coincident points), hints and queries near and far.
TEST(CatmullRomSplineNearest, MatchesTheSearchOverEveryTableEntry) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int path = 0; path < 24; ++path) {
        const std::vector<Vector2d> points = randomCurvedPath(path, random);
        const CatmullRomSpline spline(points, kSamples);
        const std::vector<double> table = arcLengthTable(spline, static_cast<int>(points.size()) - 1);
        ASSERT_EQ(table.back(), spline.totalLength());
        for (int query = 0; query < 300; ++query) {
            const double hint = (0.7 * unit(random) + 0.5) * spline.totalLength();
            const double spread = std::array{0.05, 0.5, 1e9}[query % 3];
            const Vector2d q = spline.pointAt(std::fabs(hint + 0.3 * unit(random))) +
                               spread * Vector2d(unit(random), unit(random));
            ASSERT_EQ(spline.findNearestArcLength(q, hint), unprunedNearest(spline, table, q, hint))
                << "path " << path << " query " << query;
        }
    }
}

// Where the given points are about evenly spaced, the arc length grows about evenly with the table
// index, so a window of even index steps holds the nearest entry for a query near the hint as the
// window of arc lengths does: the results are the same.
TEST(CatmullRomSplineNearest, AgreesWithAnEvenIndexWindowOnEvenlySpacedPaths) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int path = 0; path < 24; ++path) {
        std::vector<Vector2d> points;
        for (int i = 0; i < 2 + path % 9; ++i) {
            points.emplace_back(0.3 * i, 0.05 * unit(random));
        }
        const CatmullRomSpline spline(points, kSamples);
        const std::vector<double> table = arcLengthTable(spline, static_cast<int>(points.size()) - 1);
        for (int query = 0; query < 300; ++query) {
            // As the spline motion asks: the hint is the last arc length, the robot a little ahead of
            // it and a few centimetres off the path.
            const double hint = (0.5 * unit(random) + 0.5) * spline.totalLength();
            const Vector2d q =
                spline.pointAt(hint + 0.02 + 0.03 * unit(random)) + 0.05 * Vector2d(unit(random), unit(random));
            ASSERT_EQ(spline.findNearestArcLength(q, hint), unprunedNearest(spline, table, q, hint, {&evenIndexWindow}))
                << "path " << path << " query " << query;
        }
    }
}

// On a curve the arc length does not grow evenly along the table: the chords near the corner of this
// path are shorter. Entry 100 (segment 0 at u = 0.5) is nearest to the query and lies in the index
// window around hint 0 but past the arc-length window, so a search of the arc lengths alone reaches it
// only through the refinement, which stops short of it.
TEST(CatmullRomSplineNearest, FindsTheEntryThatOnlyTheIndexWindowHolds) {
    const CatmullRomSpline spline({{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}}, kSamples);
    const std::vector<double> table = arcLengthTable(spline, 2);
    const Vector2d q(0.5625, -0.0625);
    const double found = spline.findNearestArcLength(q, 0.0);
    EXPECT_NEAR(found, table[100], 1e-12);
    EXPECT_EQ(found, unprunedNearest(spline, table, q, 0.0, {&evenIndexWindow}));
    EXPECT_GT(std::fabs(unprunedNearest(spline, table, q, 0.0, {&arcLengthWindow}) - table[100]), 1e-7)
        << "the arc-length window alone holds entry 100, so this path shows nothing";
}

// Wherever the index window holds the nearest entry, the result is that of the search over the index
// window alone, also on curved paths whose arc length grows unevenly along the table. Random paths,
// some with a repeated end point, with hints and queries near and far.
TEST(CatmullRomSplineNearest, MatchesTheIndexWindowSearchWhereverItHoldsTheNearestEntry) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int compared = 0;
    int missedByTheArcLengthWindow = 0;
    for (int path = 0; path < 24; ++path) {
        const std::vector<Vector2d> points = randomCurvedPath(path, random);
        const CatmullRomSpline spline(points, kSamples);
        const std::vector<double> table = arcLengthTable(spline, static_cast<int>(points.size()) - 1);
        const double window = 0.25 * spline.totalLength();
        for (int query = 0; query < 300; ++query) {
            const double hint = (0.7 * unit(random) + 0.5) * spline.totalLength();
            const double spread = std::array{0.05, 0.5}[query % 2];
            const Vector2d q = spline.pointAt(std::fabs(hint + 0.3 * unit(random))) +
                               spread * Vector2d(unit(random), unit(random));
            const double lo = std::max(hint - window, 0.0);
            const double hi = std::min(hint + window, spline.totalLength());
            // The first of the nearest entries that either window holds, as the scan in ascending
            // order keeps it.
            const ScanWindow byIndex = evenIndexWindow(table, lo, hi);
            const ScanWindow byArcLength = arcLengthWindow(table, lo, hi);
            int nearest = -1;
            double nearestD2 = std::numeric_limits<double>::infinity();
            for (int i = std::min(byIndex.first, byArcLength.first); i <= std::max(byIndex.last, byArcLength.last);
                 ++i) {
                const bool held = (byIndex.first <= i && i <= byIndex.last) ||
                                  (byArcLength.first <= i && i <= byArcLength.last);
                const double d2 = (spline.pointAt(table[static_cast<std::size_t>(i)]) - q).squaredNorm();
                if (held && d2 < nearestD2) {
                    nearest = i;
                    nearestD2 = d2;
                }
            }
            if (nearest < byIndex.first || nearest > byIndex.last) {
                continue;
            }
            const double byIndexAlone = unprunedNearest(spline, table, q, hint, {&evenIndexWindow});
            ASSERT_EQ(spline.findNearestArcLength(q, hint), byIndexAlone) << "path " << path << " query " << query;
            ++compared;
            if (unprunedNearest(spline, table, q, hint, {&arcLengthWindow}) != byIndexAlone) {
                ++missedByTheArcLengthWindow;
            }
        }
    }
    EXPECT_GT(compared, 24 * 300 / 2);
    EXPECT_GT(missedByTheArcLengthWindow, 0) << "no query where the arc-length window alone goes wrong";
}

// A repeated point makes a segment of length zero, whose entries all share one arc length, and a short
// segment packs its entries into a sliver of it: the table index then says little about the arc
// length. Hinted with its previous answer, as the spline motion does, the search follows a point
// moving along such a path all the way.
class CatmullRomSplineUnevenPath : public testing::TestWithParam<std::vector<Vector2d>> {};

TEST_P(CatmullRomSplineUnevenPath, SearchFollowsAPointMovingAlongThePath) {
    const CatmullRomSpline spline(GetParam(), kSamples);
    double found = 0.0;
    for (double s = 0.0; s <= spline.totalLength(); s += 0.005) {
        const Vector2d aside(0.0, 0.01);  // a robot slightly off the path
        found = spline.findNearestArcLength(spline.pointAt(s) + aside, found);
        ASSERT_NEAR(found, s, 2e-3) << "at s=" << s << " of " << spline.totalLength();
    }
}

INSTANTIATE_TEST_SUITE_P(RepeatedOrShortSegments, CatmullRomSplineUnevenPath,
                         testing::Values(std::vector<Vector2d>{{0.0, 0.0}, {0.0, 0.0}, {0.5, 0.0}},
                                         std::vector<Vector2d>{{0.0, 0.0}, {0.25, 0.0}, {0.25, 0.0}, {0.5, 0.0}},
                                         std::vector<Vector2d>{{0.0, 0.0}, {0.5, 0.0}, {0.5, 0.0}},
                                         std::vector<Vector2d>{{0.0, 0.0}, {0.02, 0.0}, {1.02, 0.0}},
                                         std::vector<Vector2d>{{0.0, 0.0}, {1.0, 0.0}, {1.02, 0.0}}));
