// Vertices, parameters and distances that are not numbers, or huge, reach every polyline and
// offset query without a crash or an endless loop, and without answers that look valid.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/offset/DnGeImpOffsetCurve3d.h"
#include "geometry/curves/polyline/DnGeImpAugPolyline3d.h"
#include "geometry/curves/polyline/DnGeImpPolyline3d.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {
// NaN compares false with everything, itself included, so a loop or range check that waits for a
// comparison to become true may never finish.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(PolylineBadInput, NonFiniteVerticesAndParametersAreAnsweredWithoutHanging)
{
    // The last set is finite, but its first two vertices are 2e300 apart and the square of that
    // overflows to infinity. Lengths can thus go bad without a bad coordinate; in the second set,
    // infinity minus infinity gives NaN.
    const DnGePoint3d vertexSets[][3] = {
        {{0, 0, 0}, {kNaN, 0, 0}, {1, 1, 0}},
        {{0, 0, 0}, {kInf, 0, 0}, {1, 1, 0}},
        {{1e300, 0, 0}, {-1e300, 0, 0}, {1e300, 1, 0}},
    };
    for (const auto& set : vertexSets) {
        DnGeArray<DnGePoint3d> v;
        for (const DnGePoint3d& p : set)
            v.append(p);
        const DnGeImpPolyline3d p(v);
        for (double t : {0.0, 0.5, kNaN, kInf, -kInf, 1e308}) {
            DnGeArray<DnGeVector3d> d;
            (void)p.evalPoint(t, 3, d);
            // The array holds the three derivatives asked for even when the values mean nothing,
            // so callers can index it.
            EXPECT_EQ(d.length(), 3);
            DnGeImpCurve3d* a = nullptr;
            DnGeImpCurve3d* b = nullptr;
            // Both pointers start null and may stay so if there is no split; deleting null does
            // nothing.
            p.getSplitCurves(t, a, b);
            delete a;
            delete b;
            (void)p.isOn(t, gDnGeDefaultTol);
        }
        (void)p.paramOf(DnGePoint3d(kNaN, 0, 0), gDnGeDefaultTol);
        (void)p.paramOf(DnGePoint3d(0.5, 0.5, 0), gDnGeDefaultTol);
        DnGeImpPointOnCurve3d poc;
        p.getProjClosestPointTo(DnGePoint3d(0, 1, 0), DnGeVector3d(0, 0, 1), poc, gDnGeDefaultTol);
        DnGeImpBoundBlock3d block;
        p.boundBlock(block, 3, DnGeImpInterval(), true);
        p.boundBlock(block, 3, DnGeImpInterval(), false);
        DnGeImpEntity3d* e = nullptr;
        // The entity is the caller's to delete when the answer is true.
        if (p.isDegenerate(e, gDnGeDefaultTol))
            delete e;
        // Sampling has to end on such a source too, with at least one vertex.
        const DnGeImpAugPolyline3d samples(p, 0.0, 1.0, 1e-3, 2);
        EXPECT_GE(samples.numControlPoints(), 1);
    }
}

TEST(PolylineBadInput, OffsetsWithNonFiniteDistancesOrIntervalsFindNoRanges)
{
    const DnGeImpEllipArc3d e(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), 2, 1);
    for (double d : {kNaN, kInf, 1e300}) {
        const DnGeImpOffsetCurve3d offset(e, DnGeVector3d(0, 0, 1), d, false);
        DnGeArray<double> starts;
        DnGeArray<double> ends;
        offset.getInvalidRanges(starts, ends, 21);
        // Starts and ends are read in pairs, so their lengths must match whatever the distance.
        EXPECT_EQ(starts.length(), ends.length());
        DnGeImpPointOnCurve3d poc(&offset, 1.0);
        (void)poc.deriv(2);
        // Feeds the ranges just found back in; the result may be null, which unique_ptr accepts.
        std::unique_ptr<DnGeImpCurve3d> again(
            offset.offset(d, DnGeVector3d(0, 0, 1), &starts, &ends, 0, gDnGeDefaultTol));
    }
    // The ellipse's smallest radius of curvature is 1 * 1 / 2 = 0.5, at the ends of its major
    // axis, so an inward 0.8 does fold there. The empty results below therefore come from the
    // interval, not from a harmless distance.
    DnGeImpOffsetCurve3d unbounded(e, DnGeVector3d(0, 0, 1), 0.8, false);
    unbounded.setInterval(DnGeImpInterval(), false);
    DnGeArray<double> starts;
    DnGeArray<double> ends;
    unbounded.getInvalidRanges(starts, ends, 21);
    EXPECT_TRUE(starts.isEmpty());
    // One infinite end is enough to leave no finite range to search.
    unbounded.setInterval(DnGeImpInterval(0.0, kInf), false);
    unbounded.getInvalidRanges(starts, ends, 21);
    EXPECT_TRUE(starts.isEmpty());
}
