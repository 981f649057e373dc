/*
 * Checks offset curves, whose points are base points moved by a distance along the normal crossed
 * with the tangent, against results known by other means: closed forms, the base itself, finite
 * differences or an offset built another way. The helpers wrap one curve and one parameter in a
 * fresh evaluation record, and the tests compare what comes back. The last constructor flag
 * matters for stacked offsets: false folds them into one distance from the innermost base, true
 * keeps the immediate base. Bases are held by address, so they are declared before the offsets
 * that refer to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "geometry/curves/TestCurves.h"
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/offset/DnGeImpOffsetCurve3d.h"
#include "geometry/curves/polyline/DnGeImpPolyline3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

const DnGeVector3d kZ(0, 0, 1);

DnGeImpEllipArc3d ellipse(double a, double b)
{
    return DnGeImpEllipArc3d(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), a, b);
}

// A new record per call, so no value cached at another parameter can enter the result. The point
// is returned by value and outlives the record.
DnGePoint3d pointOf(const DnGeImpCurve3d& c, double t)
{
    DnGeImpPointOnCurve3d poc(&c, t);
    return poc.point();
}

// Orders count from 1. An offset's k-th derivative needs the base's (k+1)-th, because its
// direction is already built from the base's tangent.
DnGeVector3d derivOf(const DnGeImpCurve3d& c, double t, int order)
{
    DnGeImpPointOnCurve3d poc(&c, t);
    return poc.deriv(order);
}

// |a - b| relative to the larger of |a|, |b| and 1.
double relativeError(const DnGeVector3d& a, const DnGeVector3d& b)
{
    // The floor of 1 makes this an absolute error for short vectors and keeps the divisor from
    // being zero when both are zero.
    return (a - b).length() / std::max({a.length(), b.length(), 1.0});
}

} // namespace

TEST(OffsetCurve, SegmentOffsetsToAParallelSegment)
{
    const DnGeImpLinearEnt3d segment(DnGePoint3d(0, 0, 0), DnGePoint3d(1, 0, 0), true, true);
    // kZ crossed with the direction (1, 0, 0) is (0, 1, 0), so a positive distance lies to the
    // left of travel: t = 0.25 with d = 2 gives (0.25, 2, 0).
    for (double d : {2.0, -2.0}) {
        const DnGeImpOffsetCurve3d offset(segment, kZ, d, false);
        for (double t : {0.0, 0.25, 1.0})
            EXPECT_TRUE(pointOf(offset, t).isEqualTo(DnGePoint3d(t, d, 0))) << d << " " << t;
        // A straight base has no curvature, so the offset keeps the base's speed on either side.
        EXPECT_TRUE(derivOf(offset, 0.5, 1).isEqualTo(DnGeVector3d(1, 0, 0)));
    }
}

TEST(OffsetCurve, ZeroDistanceEvaluatesLikeItsBase)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    const DnGeImpOffsetCurve3d view(e, kZ, 0.0, false);
    for (double t : {0.0, 0.7, 2.0, 4.5}) {
        EXPECT_TRUE(pointOf(view, t).isEqualTo(pointOf(e, t)));
        for (int k = 1; k <= 2; ++k)
            EXPECT_TRUE(derivOf(view, t, k).isEqualTo(derivOf(e, t, k))) << k;
    }
}

TEST(OffsetCurve, DerivativesAgreeWithFiniteDifferences)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    const DnGeImpEllipArc3d tilted(DnGePoint3d(1, 2, 3), DnGeVector3d(1, 0, 1).normal(), DnGeVector3d(0, 1, 0), 3, 1.5);
    const TestCircle helix(1.5, 0.0, 6.0, 0.4);
    const DnGeImpLinearEnt3d line(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 2, 0), false, false);
    struct Case {
        const char* name;
        const DnGeImpCurve3d* base;
        DnGeVector3d normal;
        double distance;
        bool reversed;
        bool transformed;
    };
    // The tilted ellipse's normal is its major axis crossed with its minor one: (1, 0, 1) x (0, 1,
    // 0) = (-1, 0, 1), before scaling to unit length.
    const Case cases[] = {
        {"ellipse", &e, kZ, 0.3, false, false},
        {"ellipse outwards", &e, kZ, -0.6, false, false},
        {"ellipse reversed", &e, kZ, 0.3, true, false},
        {"ellipse transformed", &e, kZ, 0.3, false, true},
        {"tilted ellipse", &tilted, DnGeVector3d(-1, 0, 1).normal(), 0.5, false, false},
        {"helix", &helix, kZ, 0.2, false, false},
        {"line", &line, kZ, 1.0, true, true},
    };
    // A central difference errs by about h squared, 1e-10, plus rounding near 1e-16 / h = 1e-11,
    // both far below the 1e-6 limit.
    const double h = 1e-5;
    for (const Case& c : cases) {
        DnGeImpOffsetCurve3d offset(*c.base, c.normal, c.distance, false);
        if (c.reversed)
            offset.reverseParam();
        if (c.transformed) {
            // The right-hand factor acts first: scale by 1.7, then rotate. The curve is compared
            // with itself, so this shows that points and derivatives still fit together after the
            // move, not where the curve lies.
            offset.transformBy(DnGeMatrix3d::rotation(0.4, DnGeVector3d(1, 1, 0).normal(), DnGePoint3d(1, 0, 0)) *
                               DnGeMatrix3d::scaling(1.7));
        }
        for (double t : {0.3, 1.1, 2.0, 3.7, 5.0}) {
            const DnGeVector3d fd1 = (pointOf(offset, t + h) - pointOf(offset, t - h)) / (2 * h);
            // Differencing the analytic first derivative avoids differencing points twice, which
            // would divide rounding by h squared and lose about 1e-6, the whole limit.
            const DnGeVector3d fd2 = (derivOf(offset, t + h, 1) - derivOf(offset, t - h, 1)) / (2 * h);
            EXPECT_LT(relativeError(derivOf(offset, t, 1), fd1), 1e-6) << c.name << " t " << t;
            EXPECT_LT(relativeError(derivOf(offset, t, 2), fd2), 1e-6) << c.name << " t " << t;
        }
    }
}

TEST(OffsetCurve, OffsetOfAnOffsetIsStoredAgainstTheInnermostBase)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    DnGeImpOffsetCurve3d inner(e, kZ, 0.2, false);
    // Narrowed before the other offsets are built, so that the interval checks below can tell
    // inner's range from that of e.
    inner.setInterval(DnGeImpInterval(0.5, 2.0), false);
    const DnGeImpOffsetCurve3d same(inner, kZ, 0.3, false);
    EXPECT_EQ(same.baseCurve(), &e);
    EXPECT_DOUBLE_EQ(same.distance(), 0.5);
    // Along -kZ the 0.3 counts against inner's 0.2 and leaves 0.2 - 0.3 = -0.1 about kZ. With
    // equal normals the sum is 0.5.
    const DnGeImpOffsetCurve3d apart(inner, -kZ, 0.3, false);
    EXPECT_EQ(apart.baseCurve(), &e);
    // Normals apart: the new distance is measured the other way.
    for (double t : {0.7, 1.5}) {
        EXPECT_TRUE(pointOf(apart, t).isEqualTo(pointOf(DnGeImpOffsetCurve3d(e, kZ, -0.1, false), t)));
        EXPECT_TRUE(pointOf(same, t).isEqualTo(pointOf(DnGeImpOffsetCurve3d(e, kZ, 0.5, false), t)));
    }
    // The interval is the immediate base's.
    EXPECT_EQ(same.interval().lowerBound(), 0.5);
    EXPECT_EQ(same.interval().upperBound(), 2.0);
    const DnGeImpOffsetCurve3d kept(inner, kZ, 0.3, true);
    // With the flag true inner itself is the base and has to outlive kept; the points are the same
    // as in the folded form.
    EXPECT_EQ(kept.baseCurve(), &inner);
    EXPECT_TRUE(pointOf(kept, 1.0).isEqualTo(pointOf(same, 1.0)));
}

TEST(OffsetCurve, OffsetOfAReversedOffsetKeepsItsSenseAndSide)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    DnGeImpOffsetCurve3d inner(e, kZ, 0.2, false);
    inner.reverseParam();
    const DnGeImpOffsetCurve3d merged(inner, kZ, 0.3, false);
    // nested evaluates through the reversed inner curve and serves as the reference. merged refers
    // straight to e, which runs forwards, so it has to carry the reversal itself.
    const DnGeImpOffsetCurve3d nested(inner, kZ, 0.3, true);
    EXPECT_EQ(merged.baseCurve(), &e);
    for (double t : {0.4, 1.9, 3.3}) {
        EXPECT_TRUE(pointOf(merged, t).isEqualTo(pointOf(nested, t))) << t;
        EXPECT_TRUE(derivOf(merged, t, 1).isEqualTo(derivOf(nested, t, 1), DnGeTol(1e-9, 1e-9))) << t;
    }
}

TEST(OffsetCurve, ReversedParameterRunsBackwards)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    DnGeImpOffsetCurve3d offset(e, kZ, 0.4, false);
    const DnGeImpOffsetCurve3d original(e, kZ, 0.4, false);
    offset.reverseParam();
    EXPECT_FALSE(offset.isSameSense());
    // Reversal mirrors the parameter within the full turn: t becomes 2 pi - t.
    const double s = 2 * M_PI;
    for (double t : {0.5, 2.0, 4.0}) {
        EXPECT_TRUE(pointOf(offset, s - t).isEqualTo(pointOf(original, t)));
        EXPECT_TRUE(derivOf(offset, s - t, 1).isEqualTo(-derivOf(original, t, 1)));
        // One factor of -1 comes in per order, so the second derivative keeps its sign.
        EXPECT_TRUE(derivOf(offset, s - t, 2).isEqualTo(derivOf(original, t, 2)));
    }
    offset.setInterval(DnGeImpInterval(1.0, 2.0), false);
    offset.reverseParam();
    EXPECT_TRUE(offset.isSameSense());
    // The mirror stays that of the full turn after narrowing: [1, 2] becomes [2 pi - 2, 2 pi - 1],
    // about [4.28, 5.28]. Mirroring within the interval itself would leave it at [1, 2].
    EXPECT_DOUBLE_EQ(offset.interval().lowerBound(), s - 2.0);
    offset.reverseParam();
    EXPECT_DOUBLE_EQ(offset.interval().lowerBound(), 1.0);
    EXPECT_DOUBLE_EQ(offset.interval().upperBound(), 2.0);
}

TEST(OffsetCurve, OneRecordReusesItsChainAndRecomputesThePoint)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    const DnGeImpOffsetCurve3d offset(e, kZ, 0.4, false);
    DnGeImpPointOnCurve3d poc(&offset, 0.0);
    const DnGePoint3d p0 = poc.point();
    const DnGeEvaluatorDataCurve* data = poc.record().evaluatorData();
    ASSERT_NE(data, nullptr);
    const DnGePoint3d p1 = poc.point(1.0);
    // The same address after moving to t = 1 shows that the evaluator data was kept and not built
    // again.
    EXPECT_EQ(poc.record().evaluatorData(), data);
    // At t = 0 the ellipse is at (2, 0, 0) heading along +y, and kZ x +y is -x, so the offset
    // leads inwards to 2 - 0.4 = 1.6.
    EXPECT_TRUE(p0.isEqualTo(DnGePoint3d(1.6, 0, 0)));
    DnGeArray<DnGeVector3d> d;
    EXPECT_TRUE(p1.isEqualTo(offset.evalPoint(1.0, 0, d)));
}

TEST(OffsetCurve, ALevelWithoutANormalMovesNothing)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    const DnGeImpOffsetCurve3d inner(e, kZ, 0.3, false);
    // A zero normal crossed with a tangent is zero, so the 5.0 has no direction to act in, whether
    // the levels are folded or kept.
    const DnGeImpOffsetCurve3d outer(inner, DnGeVector3d::kZero, 5.0, false);
    const DnGeImpOffsetCurve3d kept(inner, DnGeVector3d::kZero, 5.0, true);
    // Below a level with a normal, a level without one adds nothing either.
    const DnGeImpOffsetCurve3d flat(e, DnGeVector3d::kZero, 5.0, false);
    const DnGeImpOffsetCurve3d over(flat, kZ, 0.3, false);
    const DnGeImpOffsetCurve3d overKept(flat, kZ, 0.3, true);
    for (double t : {0.5, 2.5}) {
        EXPECT_TRUE(pointOf(outer, t).isEqualTo(pointOf(inner, t))) << t;
        EXPECT_TRUE(pointOf(kept, t).isEqualTo(pointOf(inner, t))) << t;
        EXPECT_TRUE(pointOf(over, t).isEqualTo(pointOf(inner, t))) << t;
        EXPECT_TRUE(pointOf(overKept, t).isEqualTo(pointOf(inner, t))) << t;
    }
}
