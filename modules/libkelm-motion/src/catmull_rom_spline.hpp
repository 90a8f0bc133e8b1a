#pragma once

#include <vector>

#include <Eigen/Core>

namespace libkelm::motion {

/// Where on the path a curve point lies: the segment (from 0) and its parameter u in [0, 1].
struct SplineParameter {
    int segment = 0;
    double u = 0.0;
};

/**
 * A planar centripetal Catmull-Rom path through an ordered list of points, sampled once at
 * construction into a cumulative arc-length table, then queried by arc length.
 *
 * Segment i runs from given point i to given point i + 1 and is shaped by the control points
 * i .. i + 3, where the first and last control points are phantoms that mirror the neighbouring given
 * point. Arc lengths are in the unit of the points; the table is the sum of the chords between
 * consecutive samples. The object does not change after construction and allocates nothing when queried.
 */
class CatmullRomSpline {
public:
    /// Throws std::invalid_argument "CatmullRomSpline requires at least 2 waypoints" for fewer than two
    /// points, and "CatmullRomSpline requires a non-negative sample count" for a negative
    /// samplesPerSegment. A count of 0 gives a path of total length 0.
    CatmullRomSpline(std::vector<Eigen::Vector2d> points, int samplesPerSegment);

    /// The arc length whose path point lies nearest to `query`, searched within a quarter of the total
    /// length around `hint`: a scan of the table entries whose index (counted in even steps of arc
    /// length) or whose arc length lies in that window, then at most five Gauss-Newton steps.
    /// The steps take the derivative with respect to the segment parameter as if it were the
    /// derivative with respect to arc length. Returns 0 for a path shorter than 1e-12; may return the
    /// hint itself (unclamped) when nothing found is nearer than the path point at the clamped hint.
    double findNearestArcLength(const Eigen::Vector2d& query, double hint) const;

    /// The last entry of the arc-length table.
    double totalLength() const { return arcLengths_.back(); }

    /// The segment and parameter at arc length s, clamped to [0, totalLength()]; interpolated between
    /// two samples of one segment, the nearer sample across a segment boundary.
    SplineParameter locate(double s) const;

    /// The curve point of `segment` at parameter u (Barry-Goldman pyramid over the centripetal knots).
    Eigen::Vector2d evaluate(int segment, double u) const;

    Eigen::Vector2d pointAt(double s) const;

    /// Derivative of the curve point with respect to u (not arc length, not normalised) at arc length
    /// s, by central difference inside the segment that locate(s) finds; (0, 0) for a vanishing interval.
    Eigen::Vector2d tangentAt(double s) const;

private:
    /// Local knots of one segment: t0 = 0, then the cumulative square roots of the control-point gaps.
    struct SegmentKnots {
        double t1 = 0.0;
        double t2 = 0.0;
        double t3 = 0.0;
    };

    /// An arc length and the squared distance of its path point from the query.
    struct Candidate {
        double arcLength;
        double squaredDistance;
    };

    SegmentKnots knotsOf(int segment) const;
    void buildTables(int samplesPerSegment);
    /// Table indices first to last inclusive; empty when first > last.
    struct IndexRange {
        int first;
        int last;
    };

    void scanTable(const Eigen::Vector2d& query, double hint, double window, Candidate& best) const;
    void scanEntries(const Eigen::Vector2d& query, IndexRange range, Candidate& best) const;
    /// The entries of the arc lengths [lo, hi] by index, as if the arc length grew evenly along the table.
    IndexRange indexRange(double lo, double hi) const;
    /// The entries of the arc lengths [lo, hi] by their own arc lengths.
    IndexRange arcLengthRange(double lo, double hi) const;
    double refine(const Eigen::Vector2d& query, const Candidate& best, double lo, double hi) const;
    Eigen::Vector2d tangentAt(const SplineParameter& p) const;
    /// The table point at index i exactly as pointAt(arcLengths_[i]) finds it.
    const Eigen::Vector2d& tablePoint(int i) const { return tablePoints_[static_cast<std::size_t>(i)]; }

    std::vector<Eigen::Vector2d> points_;
    int segmentCount_ = 0;
    std::vector<SegmentKnots> knots_;
    std::vector<double> arcLengths_;
    std::vector<SplineParameter> samples_;
    std::vector<Eigen::Vector2d> tablePoints_;
};

}  // namespace libkelm::motion
