#include "libkelm-motion/src/catmull_rom_spline.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace libkelm::motion {

namespace {

// Below this a distance, knot interval, tangent or path length counts as zero.
constexpr double kEpsilon = 1e-12;
// Knot interval of two coincident control points, so the curve stays finite.
constexpr double kCoincidentKnotInterval = 1e-6;
// Half-width of the central difference in the segment parameter.
constexpr double kTangentStep = 1e-5;
// The nearest-point search looks this fraction of the total length either side of its hint.
constexpr double kSearchWindowFraction = 0.25;
constexpr int kRefinementSteps = 5;
// Relative safety margin of the scan's skip over entries that are provably farther than the best.
constexpr double kSkipMargin = 1e-9;

double knotInterval(const Eigen::Vector2d& a, const Eigen::Vector2d& b) {
    const double distance = (b - a).norm();
    return distance >= kEpsilon ? std::sqrt(distance) : kCoincidentKnotInterval;
}

// One level of the Barry-Goldman pyramid: the point at t on the knot interval [ta, tb] from a to b.
Eigen::Vector2d lerpOnKnots(const Eigen::Vector2d& a, const Eigen::Vector2d& b, double t, double ta, double tb) {
    const double width = tb - ta;
    if (std::fabs(width) < kEpsilon) {
        return a;
    }
    const double w = (t - ta) / width;
    return (1.0 - w) * a + w * b;
}

// An arc length in whole even table steps, truncated towards zero. Values far outside the table are
// pulled in only as far as keeps the range they bound unchanged (an upper bound of -2 steps still
// ends the range before entry 0), and the cast to int stays defined.
int evenStepIndex(double arcLength, double step, int tableSize) {
    return static_cast<int>(std::clamp(arcLength / step, -2.0, static_cast<double>(tableSize)));
}

}  // namespace

CatmullRomSpline::CatmullRomSpline(std::vector<Eigen::Vector2d> points, int samplesPerSegment) {
    if (points.size() < 2) {
        throw std::invalid_argument("CatmullRomSpline requires at least 2 waypoints");
    }
    if (samplesPerSegment < 0) {
        throw std::invalid_argument("CatmullRomSpline requires a non-negative sample count");
    }
    const std::size_t n = points.size();
    points_.reserve(n + 2);
    points_.push_back(2.0 * points[0] - points[1]);
    points_.insert(points_.end(), points.begin(), points.end());
    points_.push_back(2.0 * points[n - 1] - points[n - 2]);
    segmentCount_ = static_cast<int>(n) - 1;

    knots_.reserve(static_cast<std::size_t>(segmentCount_));
    for (int i = 0; i < segmentCount_; ++i) {
        knots_.push_back(knotsOf(i));
    }
    buildTables(samplesPerSegment);
}

CatmullRomSpline::SegmentKnots CatmullRomSpline::knotsOf(int segment) const {
    const auto c = points_.begin() + segment;
    SegmentKnots knots;
    knots.t1 = knotInterval(c[0], c[1]);
    knots.t2 = knots.t1 + knotInterval(c[1], c[2]);
    knots.t3 = knots.t2 + knotInterval(c[2], c[3]);
    return knots;
}

void CatmullRomSpline::buildTables(int samplesPerSegment) {
    const int size = segmentCount_ * samplesPerSegment + 1;
    arcLengths_.reserve(static_cast<std::size_t>(size));
    samples_.reserve(static_cast<std::size_t>(size));
    tablePoints_.reserve(static_cast<std::size_t>(size));
    arcLengths_.push_back(0.0);
    samples_.push_back({0, 0.0});
    Eigen::Vector2d previous = evaluate(0, 0.0);
    tablePoints_.push_back(previous);
    for (int i = 0; i < segmentCount_; ++i) {
        for (int k = 1; k <= samplesPerSegment; ++k) {
            const double u = static_cast<double>(k) / static_cast<double>(samplesPerSegment);
            const Eigen::Vector2d q = evaluate(i, u);
            const double length = arcLengths_.back() + (q - previous).norm();
            // pointAt() of an arc length that several entries share lands on the first of them.
            const bool repeatsLength = length == arcLengths_.back();
            tablePoints_.push_back(repeatsLength ? tablePoints_.back() : q);
            arcLengths_.push_back(length);
            samples_.push_back({i, u});
            previous = q;
        }
    }
}

Eigen::Vector2d CatmullRomSpline::evaluate(int segment, double u) const {
    const auto c = points_.begin() + segment;
    const SegmentKnots& k = knots_[static_cast<std::size_t>(segment)];
    const double t0 = 0.0;
    const double t = k.t1 + u * (k.t2 - k.t1);
    const Eigen::Vector2d a1 = lerpOnKnots(c[0], c[1], t, t0, k.t1);
    const Eigen::Vector2d a2 = lerpOnKnots(c[1], c[2], t, k.t1, k.t2);
    const Eigen::Vector2d a3 = lerpOnKnots(c[2], c[3], t, k.t2, k.t3);
    const Eigen::Vector2d b1 = lerpOnKnots(a1, a2, t, t0, k.t2);
    const Eigen::Vector2d b2 = lerpOnKnots(a2, a3, t, k.t1, k.t3);
    return lerpOnKnots(b1, b2, t, k.t1, k.t2);
}

SplineParameter CatmullRomSpline::locate(double s) const {
    s = std::clamp(s, 0.0, totalLength());
    const auto found = std::lower_bound(arcLengths_.begin(), arcLengths_.end(), s);
    if (found == arcLengths_.begin()) {
        return samples_.front();
    }
    if (found == arcLengths_.end()) {
        return samples_.back();
    }
    const auto j = static_cast<std::size_t>(found - arcLengths_.begin());
    const double lo = arcLengths_[j - 1];
    const double hi = arcLengths_[j];
    const SplineParameter& a = samples_[j - 1];
    const SplineParameter& b = samples_[j];
    if (!(hi > lo)) {
        return a;
    }
    const double f = (s - lo) / (hi - lo);
    if (a.segment == b.segment) {
        return {a.segment, a.u + f * (b.u - a.u)};
    }
    return f < 0.5 ? a : b;
}

Eigen::Vector2d CatmullRomSpline::pointAt(double s) const {
    const SplineParameter p = locate(s);
    return evaluate(p.segment, p.u);
}

Eigen::Vector2d CatmullRomSpline::tangentAt(double s) const {
    return tangentAt(locate(s));
}

Eigen::Vector2d CatmullRomSpline::tangentAt(const SplineParameter& p) const {
    const double below = p.u - kTangentStep > 0.0 ? p.u - kTangentStep : 0.0;
    const double above = p.u + kTangentStep < 1.0 ? p.u + kTangentStep : 1.0;
    const double h = above - below;
    if (h < kEpsilon) {
        return Eigen::Vector2d::Zero();
    }
    return (evaluate(p.segment, above) - evaluate(p.segment, below)) / h;
}

double CatmullRomSpline::findNearestArcLength(const Eigen::Vector2d& query, double hint) const {
    const double total = totalLength();
    if (total < kEpsilon) {
        return 0.0;
    }
    const double window = kSearchWindowFraction * total;
    Candidate best{hint, (pointAt(hint) - query).squaredNorm()};
    scanTable(query, hint, window, best);
    return refine(query, best, std::max(best.arcLength - window, 0.0), std::min(best.arcLength + window, total));
}

// The table entries within the window around the hint, in ascending order: those whose index lies in
// the window, as if the arc length grew evenly along the table, and those whose arc length does. On a
// curve the arc length does not grow evenly, so the index window can hold the nearest entry where the
// arc-length window misses it; a short or zero-length segment packs many entries into a sliver of arc
// length, so the arc-length window can hold it where the index window misses it. The range that starts
// first is scanned, then whatever the other adds past its end.
void CatmullRomSpline::scanTable(const Eigen::Vector2d& query, double hint, double window, Candidate& best) const {
    if (std::isnan(hint)) {
        return;
    }
    const double lo = std::max(hint - window, 0.0);
    const double hi = std::min(hint + window, totalLength());
    const IndexRange byIndex = indexRange(lo, hi);
    const IndexRange byArcLength = arcLengthRange(lo, hi);
    const auto [lower, upper] = std::minmax(byIndex, byArcLength, [](const IndexRange& a, const IndexRange& b) {
        return a.first < b.first;
    });
    scanEntries(query, lower, best);
    scanEntries(query, {std::max(upper.first, lower.last + 1), upper.last}, best);
}

// A strictly nearer entry replaces the best, so ties keep the earlier one. The table points lie on a
// polyline whose vertex distances along the table are its arc lengths, so an entry at distance d from
// the query proves every later entry less than d - (best distance) further along to be farther than
// the best: those are stepped over, which changes nothing of the outcome (the margin covers the
// rounding of both sides).
void CatmullRomSpline::scanEntries(const Eigen::Vector2d& query, IndexRange range, Candidate& best) const {
    const double margin = kSkipMargin * (1.0 + totalLength());
    const auto end = arcLengths_.begin() + range.last + 1;
    int i = range.first;
    while (i <= range.last) {
        const auto index = static_cast<std::size_t>(i);
        const double d2 = (tablePoint(i) - query).squaredNorm();
        if (d2 < best.squaredDistance) {
            best = {arcLengths_[index], d2};
        }
        const double provablyFarther = std::sqrt(d2) - std::sqrt(best.squaredDistance) - margin;
        if (provablyFarther > 0.0) {
            const double reach = arcLengths_[index] + provablyFarther;
            i = std::max(i + 1, static_cast<int>(std::lower_bound(arcLengths_.begin() + i + 1, end, reach) -
                                                 arcLengths_.begin()));
        } else {
            ++i;
        }
    }
}

// The arc lengths [lo, hi] counted in even table steps (total length / (entries - 1)), truncated
// towards zero, and one entry past the upper end.
CatmullRomSpline::IndexRange CatmullRomSpline::indexRange(double lo, double hi) const {
    const int size = static_cast<int>(arcLengths_.size());
    const double step = totalLength() / (size - 1);
    return {std::max(0, evenStepIndex(lo, step, size)), std::min(evenStepIndex(hi, step, size) + 1, size - 1)};
}

// From the last entry at or below lo to the first above hi, as the entries of an evenly sampled path
// would reach one entry past each end of the window.
CatmullRomSpline::IndexRange CatmullRomSpline::arcLengthRange(double lo, double hi) const {
    const auto index = [this](std::vector<double>::const_iterator entry) {
        return static_cast<int>(entry - arcLengths_.begin());
    };
    const int size = static_cast<int>(arcLengths_.size());
    const int first = std::max(index(std::upper_bound(arcLengths_.begin(), arcLengths_.end(), lo)) - 1, 0);
    const int last = std::min(index(std::upper_bound(arcLengths_.begin(), arcLengths_.end(), hi)), size - 1);
    return {first, last};
}

// Gauss-Newton steps from the best entry, each with the derivative by the segment parameter in place of
// the derivative by arc length, bounded to [lo, hi]. The refined value wins when it is not farther.
double CatmullRomSpline::refine(const Eigen::Vector2d& query, const Candidate& best, double lo, double hi) const {
    double s = best.arcLength;
    for (int iteration = 0; iteration < kRefinementSteps; ++iteration) {
        const SplineParameter at = locate(s);
        const Eigen::Vector2d p = evaluate(at.segment, at.u);
        const Eigen::Vector2d t = tangentAt(at);
        const double denominator = 2.0 * t.dot(t);
        if (t.norm() < kEpsilon || std::fabs(denominator) < kEpsilon) {
            break;
        }
        s -= 2.0 * (p - query).dot(t) / denominator;
        s = std::min(std::max(s, lo), hi);
    }
    return (pointAt(s) - query).squaredNorm() <= best.squaredDistance ? s : best.arcLength;
}

}  // namespace libkelm::motion
