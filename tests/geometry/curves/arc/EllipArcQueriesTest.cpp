/*
 * Elliptical arcs in the XY plane are asked for their closure, degeneracy, parameters,
 * coincidence, length, area, split pieces and samples, and the answers are compared with
 * closed-form values. The parameter is the angle, so a point is the centre plus (a cos t, b sin t,
 * 0), and expected results follow from that formula. Many cases sit at the edge of a rule: a
 * parameter one turn away, one outside the range, a zero radius, or a NaN. Entities and curves
 * handed back through pointers belong to the test, which deletes them before the pointers are used
 * again.
 */
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTwoPi = 2.0 * kPi;

// The radii may be zero, which is how the tests below build collapsed arcs. With a = 2, b = 0 the
// point at angle t is (2 cos t, 0, 0) plus the centre, so the ellipse flattens onto the X
// direction.
DnGeImpEllipArc3d arcXY(double a, double b, double start, double end, const DnGePoint3d& center = DnGePoint3d::kOrigin)
{
    return DnGeImpEllipArc3d(center, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, a, b, start, end);
}

TEST(EllipArcPredicates, ClosedPeriodicAndDegenerateBySweep)
{
    struct Case {
        std::string name;
        DnGeImpEllipArc3d arc;
        bool closed, degenerate;
        // Compared only when degenerate is true; the 0 in the other rows is a filler. Code 5 goes
        // with an arc that shrinks to a point and 23 with one that shrinks to a segment.
        int code;
    };
    // Closure and degeneracy are independent answers. The collapsed arc has both radii zero yet
    // sweeps a full turn, so it counts as closed and as a point at once, while the flat ellipse
    // over half a turn is open and degenerate.
    const Case cases[] = {
        {"full circle", arcXY(1, 1, 0, kTwoPi), true, false, 0}, {"half circle", arcXY(1, 1, 0, kPi), false, false, 0},
        {"tiny sweep", arcXY(1, 1, 0, 1e-12), false, true, 5},   {"collapsed", arcXY(0, 0, 0, kTwoPi), true, true, 5},
        {"flat ellipse", arcXY(2, 0, 0, kPi), false, true, 23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.arc.isClosed(gDnGeDefaultTol), c.closed) << c.name;
        double period = 0.0;
        // With true as the second argument an open arc is periodic too, because the ellipse
        // carrying it is. With false the answer has to agree with isClosed, so the half circle
        // gives false.
        EXPECT_TRUE(c.arc.isPeriodic(period, true)) << c.name;
        EXPECT_EQ(period, kTwoPi);
        EXPECT_EQ(c.arc.isPeriodic(period, false), c.closed) << c.name;
        int code = 0;
        EXPECT_EQ(c.arc.isDegenerate(code, gDnGeDefaultTol), c.degenerate) << c.name;
        if (c.degenerate) {
            EXPECT_EQ(code, c.code) << c.name;
        }
    }
}

TEST(EllipArcPredicates, DegenerateEntitiesSpanWhatTheArcCovers)
{
    DnGeImpEntity3d* entity = nullptr;
    // A sweep of 1e-13 on a unit circle is an arc 1e-13 long, far below the tolerance, so it is
    // replaced by a position near (cos 0.5, sin 0.5).
    ASSERT_TRUE(arcXY(1, 1, 0.5, 0.5 + 1e-13).isDegenerate(entity, gDnGeDefaultTol));
    ASSERT_NE(entity, nullptr);
    ASSERT_EQ(entity->type(true), 5);
    EXPECT_NEAR(static_cast<DnGeImpPosition3d*>(entity)->point3d().x, std::cos(0.5), 1e-12);
    delete entity;

    // A flattened ellipse is a segment along its surviving axis: over [0, pi] from x = 2
    // through the far end x = -2; over [0.5, 1] between its end points only.
    struct Case {
        double start, end, lo, hi;
    };
    // The segment runs from the smaller x to the larger, whichever way the arc goes. Over [0.5, 1]
    // the arc moves from 2 cos 0.5 = 1.755 down to 2 cos 1 = 1.081, yet parameter 0 of the line is
    // expected at 1.081 and parameter 1 at 1.755.
    const Case cases[] = {{0.0, kPi, -2.0, 2.0}, {0.5, 1.0, 2 * std::cos(1.0), 2 * std::cos(0.5)}};
    for (const Case& c : cases) {
        ASSERT_TRUE(arcXY(2, 0, c.start, c.end).isDegenerate(entity, gDnGeDefaultTol));
        ASSERT_NE(entity, nullptr);
        ASSERT_EQ(entity->type(true), 23);
        auto* line = static_cast<DnGeImpLinearEnt3d*>(entity);
        EXPECT_NEAR(line->evalPoint(0.0).x, c.lo, 1e-12);
        EXPECT_NEAR(line->evalPoint(1.0).x, c.hi, 1e-12);
        // Each call hands over a new entity, so it must be freed before the next pass overwrites
        // the pointer.
        delete entity;
    }
    // The pointer still holds the address deleted in the last pass, so the null check proves that
    // a non-degenerate arc clears the output and does not just leave it alone.
    EXPECT_FALSE(arcXY(2, 1, 0, 1).isDegenerate(entity, gDnGeDefaultTol));
    EXPECT_EQ(entity, nullptr);
}

TEST(EllipArcPredicates, ParamOfAndIsOnFindTheAngle)
{
    DnGeImpEllipArc3d arc = arcXY(2, 1, 0.5, 3.0, DnGePoint3d(1.0, 1.0, 0.0));
    struct Case {
        std::string name;
        DnGePoint3d point;
        double param;
    };
    // The gap in the range runs from 3.0 to 0.5 + 2 pi = 6.783. The point at -0.5 is also the
    // point at 5.783, which is 1.0 from the start but 2.783 from the end, so it is reported below
    // the start; 3.6 is only 0.6 past the end and stays. A point on the centre axis has no angle
    // and gives 0, even though 0 lies outside [0.5, 3].
    const Case cases[] = {
        {"inside the range", arc.evalPoint(2.0), 2.0},
        {"centre axis", DnGePoint3d(1.0, 1.0, 5.0), 0.0},
        {"off the range, nearer the start", arc.evalPoint(-0.5), -0.5},
        {"off the range, nearer the end", arc.evalPoint(3.6), 3.6},
        {"off the plane", arc.evalPoint(1.0) + DnGeVector3d(0.0, 0.0, 2.0), 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(arc.paramOf(c.point, gDnGeDefaultTol), c.param, 1e-12) << c.name;

    double t = 0.0;
    // The point at 2 + 2 pi is the point at 2, and the parameter comes back inside the arc's
    // range, not one turn on.
    EXPECT_TRUE(arc.isOn(arc.evalPoint(2.0 + kTwoPi), t, gDnGeDefaultTol));
    EXPECT_NEAR(t, 2.0, 1e-12);
    EXPECT_FALSE(arc.isOn(arc.evalPoint(4.0), t, gDnGeDefaultTol));
    // The lift of 1e-6 off the plane is more than the tolerance accepts, although the angle itself
    // is in range.
    EXPECT_FALSE(arc.isOn(arc.evalPoint(2.0) + DnGeVector3d(0.0, 0.0, 1e-6), t, gDnGeDefaultTol));
    // The overload that takes a parameter also works modulo a turn: 2 - 2 pi = -4.283 stands for
    // 2, which is in range, while 4.0 falls into the gap between 3.0 and 6.783.
    EXPECT_TRUE(arc.isOn(2.0 - kTwoPi, gDnGeDefaultTol));
    EXPECT_FALSE(arc.isOn(4.0, gDnGeDefaultTol));
    EXPECT_TRUE(arc.isWithinInterval(arc.evalPoint(0.5), gDnGeDefaultTol));
    EXPECT_FALSE(arc.isWithinInterval(arc.evalPoint(4.0), gDnGeDefaultTol));

    // The reversed arc answers the mirrored parameters.
    DnGeImpEllipArc3d reversed = arc;
    reversed.reverseParam();
    // Reversal keeps the range [0.5, 3] and maps t to 0.5 + 3 - t, so the point formerly at 1.0 is
    // now at 2.5.
    EXPECT_NEAR(reversed.paramOf(arc.evalPoint(1.0), gDnGeDefaultTol), 0.5 + 3.0 - 1.0, 1e-12);
    // A NaN coordinate gives no angle. The result is exactly the start parameter, so NaN does not
    // leak into the caller's arithmetic.
    EXPECT_EQ(arc.paramOf(DnGePoint3d(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0), gDnGeDefaultTol), 0.5);
}

TEST(EllipArcPredicates, CoincidenceIgnoresRangesAndReportsDirection)
{
    const DnGeImpEllipArc3d circle = arcXY(1, 1, 0, 1);
    // Swapping the axes turns the normal from +Z to -Z: the same circle is traced the other way.
    // The ranges [0, 1] and [2, 3] do not matter here.
    const DnGeImpEllipArc3d opposite(DnGePoint3d::kOrigin, DnGeVector3d::kYAxis, DnGeVector3d::kXAxis, 1.0, 1.0, 2.0,
                                     3.0);
    bool same = true;
    EXPECT_TRUE(circle.isCoincidentWith(opposite, same, gDnGeDefaultTol));
    EXPECT_FALSE(same);
    // The flag was left false by the call before, so a true here must have been written by this
    // one.
    EXPECT_TRUE(circle.isCoincidentWith(arcXY(1, 1, 4, 5), same, gDnGeDefaultTol));
    EXPECT_TRUE(same);
    EXPECT_FALSE(circle.isCoincidentWith(arcXY(1.5, 1.5, 0, 1), same, gDnGeDefaultTol));
    EXPECT_FALSE(circle.isCoincidentWith(arcXY(1, 1, 0, 1, DnGePoint3d(0.1, 0, 0)), same, gDnGeDefaultTol));
    // An ellipse given with both axes negated is the same ellipse.
    const DnGeImpEllipArc3d ellipse = arcXY(2, 1, 0, 1);
    // Since (-2 cos t, -sin t) equals (2 cos(t + pi), sin(t + pi)), negating both axes only moves
    // the parameter by half a turn. The normal stays the same, so the direction is reported as
    // equal.
    const DnGeImpEllipArc3d negated(DnGePoint3d::kOrigin, -DnGeVector3d::kXAxis, -DnGeVector3d::kYAxis, 2.0, 1.0);
    EXPECT_TRUE(ellipse.isCoincidentWith(negated, same, gDnGeDefaultTol));
    EXPECT_TRUE(same);
    // Radii 1 and 2 on the same axes give an upright ellipse with the same centre and plane, so
    // the radii have to be matched to their axes.
    EXPECT_FALSE(ellipse.isCoincidentWith(arcXY(1, 2, 0, 1), same, gDnGeDefaultTol));
    const DnGeImpLinearEnt3d line;
    EXPECT_FALSE(circle.isCoincidentWith(line, same, gDnGeDefaultTol));
}

TEST(EllipArcMeasures, CircleLengthIsSignedAndCoversMoreThanATurn)
{
    const DnGeImpEllipArc3d circle = arcXY(2, 2, 0, kTwoPi);
    struct Case {
        double from, to, length;
    };
    // On radius 2 the length is 2 (to - from), with the sign of the difference. The span of 3 pi
    // must give 6 pi, so it may not be reduced by a turn first.
    const Case cases[] = {{0.0, 1.0, 2.0},         {1.0, 0.0, -2.0},        {0.0, kTwoPi, 4 * kPi},
                          {0.0, 3 * kPi, 6 * kPi}, {kTwoPi, 0.0, -4 * kPi}, {0.3, 0.3, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(circle.length(c.from, c.to, 1e-10), c.length, 1e-12) << c.from << " " << c.to;
    EXPECT_NEAR(DnGeImpEllipArc3d().length(0.0, kTwoPi, 1e-10), kTwoPi, 1e-15);

    // A length of 10 on radius 2 is an angle of 5, so the walk goes from 0.2 to 5.2. The flag
    // picks the direction: true walks forward, and false walks the same length back to 0.2.
    for (double len : {0.5, 3.0, 10.0}) {
        const double t = circle.paramAtLength(0.2, len, true, 1e-10);
        EXPECT_NEAR(circle.length(0.2, t, 1e-10), len, 1e-12) << len;
        const double back = circle.paramAtLength(t, len, false, 1e-10);
        EXPECT_NEAR(back, 0.2, 1e-12) << len;
    }
    DnGeImpEllipArc3d negative = circle;
    // Scaling by -1 maps the circle onto itself through the centre. The length must stay +2 and
    // not take the sign of the factor.
    negative.scaleBy(-1.0, DnGePoint3d::kOrigin);
    EXPECT_NEAR(negative.length(0.0, 1.0, 1e-10), 2.0, 1e-12);
}

TEST(EllipArcMeasures, AreaBetweenArcAndChord)
{
    const DnGeImpEllipArc3d ellipse = arcXY(2, 1, 0, kTwoPi);
    double area = 0.0;
    // The region between arc and chord measures a b (d - sin d) / 2 for a sweep d. With a b = 2
    // and d = pi this is pi, half the ellipse, and with d = 2 pi the chord vanishes and the full 2
    // pi remains. Swapping the parameters flips the sign.
    ASSERT_TRUE(ellipse.area(0.0, kPi, area, gDnGeDefaultTol));
    EXPECT_NEAR(area, kPi, 1e-14);
    ASSERT_TRUE(ellipse.area(0.0, kTwoPi, area, gDnGeDefaultTol));
    EXPECT_NEAR(area, 2 * kPi, 1e-14);
    ASSERT_TRUE(ellipse.area(kPi, 0.0, area, gDnGeDefaultTol));
    EXPECT_NEAR(area, -kPi, 1e-14);
    // 7.0 lies beyond 2 pi = 6.283, so the call refuses and returns false, as it does for NaN.
    EXPECT_FALSE(ellipse.area(0.0, 7.0, area, gDnGeDefaultTol));
    EXPECT_FALSE(ellipse.area(0.0, std::numeric_limits<double>::quiet_NaN(), area, gDnGeDefaultTol));
}

TEST(EllipArcSplit, PiecesMeetAtTheSplitAndEndsGiveNothing)
{
    const DnGeImpEllipArc3d arc = arcXY(2, 1, 0.5, 3.0);
    DnGeImpCurve3d* first = nullptr;
    DnGeImpCurve3d* second = nullptr;
    arc.getSplitCurves(1.0 + kTwoPi, first, second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto* a = static_cast<DnGeImpEllipArc3d*>(first);
    auto* b = static_cast<DnGeImpEllipArc3d*>(second);
    // The outer ends are taken over exactly, hence EXPECT_EQ. The split parameter loses a whole
    // turn on the way from 1 + 2 pi to 1, so it is compared with a tolerance.
    EXPECT_EQ(a->startParam(), 0.5);
    EXPECT_NEAR(a->endParam(), 1.0, 1e-12);
    EXPECT_NEAR(b->startParam(), 1.0, 1e-12);
    EXPECT_EQ(b->endParam(), 3.0);
    delete first;
    delete second;
    // Splitting at an end would leave an empty piece, and 4.0 is outside the arc. Both outputs
    // must become null, including on the first pass, when they still hold deleted addresses.
    for (double t : {0.5, 3.0, 4.0}) {
        arc.getSplitCurves(t, first, second);
        EXPECT_EQ(first, nullptr) << t;
        EXPECT_EQ(second, nullptr) << t;
    }
    DnGeCurveCurveIntResults results;
    // The entry is planted so that the final count of 0 shows that the query empties the results
    // as well as returning false.
    results.appendIntersection(DnGePoint3d::kOrigin, 0.0, 0.0, 4, 8, 1e-10);
    EXPECT_FALSE(arc.getSelfIntersections(DnGeImpInterval(0, 1), DnGeImpInterval(0, 1), DnGeVector3d::kZAxis, results,
                                          gDnGeDefaultTol));
    EXPECT_EQ(results.numIntersections(), 0);
}

// Largest distance of the arc between two sample parameters from the chord of their points.
double chordDeviation(const DnGeImpEllipArc3d& arc, double t0, double t1)
{
    // Each sample's distance from the chord comes from Pythagoras: the squared offset from p0
    // minus the squared part along the chord.
    const DnGePoint3d p0 = arc.evalPoint(t0);
    const DnGeVector3d chord = arc.evalPoint(t1) - p0;
    const double len = chord.length();
    double worst = 0.0;
    for (int i = 1; i < 50; ++i) {
        const DnGeVector3d d = arc.evalPoint(t0 + (t1 - t0) * i / 50.0) - p0;
        // A span of a full turn has coincident ends and a zero chord. The projection is then taken
        // as 0, so the plain distance from p0 is measured and nothing is divided by zero.
        const double along = len > 0.0 ? d.dotProduct(chord) / len : 0.0;
        // Rounding can make the difference slightly negative for a point on the chord; clamping it
        // at 0 keeps the square root from giving NaN.
        worst = std::fmax(worst, std::sqrt(std::fmax(0.0, d.dotProduct(d) - along * along)));
    }
    return worst;
}

TEST(EllipArcSampling, SamplesLieOnTheArcWithinTheChordTolerance)
{
    struct Case {
        std::string name;
        DnGeImpEllipArc3d arc;
        double from, to, sag;
    };
    DnGeImpEllipArc3d reversed = arcXY(3, 1, 0.2, 4.0);
    reversed.reverseParam();
    // A span h on radius r bulges r (1 - cos(h / 2)) from its chord. The unit circle at 0.01
    // allows h = 0.283 and so needs at least 23 spans; radius 1e6 at 1.0 allows h = 0.00283 and
    // needs at least 36 over 0.1. With the second radius the larger, steps sized on the first
    // alone would be too long.
    const Case cases[] = {
        {"circle", arcXY(1, 1, 0, kTwoPi), 0.0, kTwoPi, 0.01},
        {"minor radius the larger", arcXY(1, 3, 0, kTwoPi), 0.0, kTwoPi, 0.01},
        {"reversed ellipse", reversed, 0.2, 4.0, 0.001},
        {"large radius", arcXY(1e6, 1e6, 0, 0.1), 0.0, 0.1, 1.0},
    };
    for (const Case& c : cases) {
        DnGeImpPointOnCurve3d scratch;
        DnGeArray<DnGePoint3d> points;
        DnGeArray<double> params;
        DnGeArray<DnGeVector3d> d1, d2;
        c.arc.getSamplePoints(c.from, c.to, c.sag, scratch, points, params, &d1, &d2);
        ASSERT_GE(points.length(), 2) << c.name;
        ASSERT_EQ(params.length(), points.length());
        ASSERT_EQ(d1.length(), points.length());
        ASSERT_EQ(d2.length(), points.length());
        EXPECT_EQ(params[0], c.from);
        EXPECT_NEAR(params.last(), c.to, 1e-12);
        // Doubles near 1e6 are about 1e-10 apart, so a fixed limit of 1e-12 could not be met
        // there. The limit grows with the radius.
        const double scale = std::fmax(1.0, c.arc.majorRadius());
        for (int i = 0; i < points.length(); ++i) {
            DnGeArray<DnGeVector3d> d;
            const DnGePoint3d p = c.arc.evalPoint(params[i], 2, d);
            EXPECT_LT(points[i].distanceTo(p), 1e-12 * scale) << c.name << " " << i;
            EXPECT_LT((d1[i] - d[0]).length(), 1e-12 * scale) << c.name << " " << i;
            EXPECT_LT((d2[i] - d[1]).length(), 1e-12 * scale) << c.name << " " << i;
            if (i > 0) {
                EXPECT_LE(chordDeviation(c.arc, params[i - 1], params[i]), c.sag * 1.0001) << c.name << " " << i;
            }
        }
    }
}

TEST(EllipArcSampling, SpanCountIsBoundedAndBadInputGivesNothing)
{
    const DnGeImpEllipArc3d circle;
    DnGeImpPointOnCurve3d scratch;
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    // A zero chord tolerance would need infinitely many spans: the cap is 1,500.
    circle.getSamplePoints(0.0, kTwoPi, 0.0, scratch, points, params, nullptr, nullptr);
    // Both ends are sampled, so n spans give n + 1 points.
    EXPECT_EQ(points.length(), 1501);
    circle.getSamplePoints(0.0, kTwoPi, -1.0, scratch, points, params, nullptr, nullptr);
    // A bulge of half the radius allows 2 acos(0.5) = 2 pi / 3 per span. Five points are four
    // spans, pi / 2 on average. The count also shows that the 1501 earlier points were replaced,
    // not added to.
    EXPECT_EQ(points.length(), 5); // sag falls back to half the radius: spans of at most 2 pi / 3
    DnGeArray<DnGePoint3d> none;
    DnGeArray<double> noParams;
    circle.getSamplePoints(0.0, std::numeric_limits<double>::infinity(), 0.1, scratch, none, noParams, nullptr,
                           nullptr);
    EXPECT_EQ(none.length(), 0);
    // One zero radius is enough to refuse, though the other is 1.
    arcXY(0, 1, 0, 1).getSamplePoints(0.0, 1.0, 0.1, scratch, none, noParams, nullptr, nullptr);
    EXPECT_EQ(none.length(), 0);
}

} // namespace
