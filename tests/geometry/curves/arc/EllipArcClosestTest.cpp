/*
 * Checks the nearest-point searches of elliptical arcs against points, lines and other arcs, and
 * the search for normal points. Small tables hold cases whose answers can be worked out by hand,
 * and seeded random queries are compared with a brute-force search. That search can only find a
 * distance that is too large, never one too small, so the comparisons are one-sided: the arc's
 * answer may beat it but not exceed it by more than a small slack. Results come back in
 * point-on-curve objects that refer to the queried curves, which therefore have to outlive them.
 */
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTwoPi = 2.0 * kPi;

// An arc in a plane parallel to xy, with radius a along x and b along y. Either may be the larger,
// and b may be 0, which flattens the ellipse to a segment.
DnGeImpEllipArc3d arcXY(double a, double b, double start, double end, const DnGePoint3d& center = DnGePoint3d::kOrigin)
{
    return DnGeImpEllipArc3d(center, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, a, b, start, end);
}

// Smallest distance from the point to the arc by dense sampling and golden refinement.
double bruteDistance(const DnGeImpEllipArc3d& arc, const DnGePoint3d& p)
{
    const int n = 4000;
    const double t0 = arc.startParam(), t1 = arc.endParam();
    // Larger than any distance met here, so the first sample replaces it.
    double best = 1e300;
    int bestI = 0;
    for (int i = 0; i <= n; ++i) {
        const double d = arc.evalPoint(t0 + (t1 - t0) * i / n).distanceTo(p);
        if (d < best) {
            best = d;
            bestI = i;
        }
    }
    // The minimum is sought between the two neighbours of the best sample. At an end of the arc
    // the missing neighbour is replaced by the end itself: with bestI = 0 the bracket runs from t0
    // to the first sample. It does not wrap around on a closed ellipse.
    double lo = t0 + (t1 - t0) * std::fmax(0, bestI - 1) / n, hi = t0 + (t1 - t0) * std::fmin(n, bestI + 1) / n;
    // Each round keeps 0.618 of the bracket, so a hundred of them shrink it by a factor of about
    // 1e-21, beyond what a double can resolve.
    for (int k = 0; k < 100; ++k) {
        const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
        if (arc.evalPoint(m1).distanceTo(p) < arc.evalPoint(m2).distanceTo(p))
            hi = m2;
        else
            lo = m1;
    }
    // Taking the best sample into account keeps the refinement from ever making the result worse.
    return std::fmin(best, arc.evalPoint(0.5 * (lo + hi)).distanceTo(p));
}

TEST(EllipArcClosest, PointCasesOfTheClosedForm)
{
    struct Case {
        std::string name;
        DnGeImpEllipArc3d arc;
        DnGePoint3d point, expected;
    };
    // Where several points are equally near, the entry fixes which one is returned: the start for
    // the centre of a circle, (0, 1, 0) and not (0, -1, 0) for the centre of the ellipse. A point
    // off the plane is judged by its projection, so (0, 3, 4) leads to (0, 1, 0). For (0, -5, 0)
    // the ellipse's nearest point lies at 3 pi / 2, outside 0.5 to 2.5; of the two ends the start
    // is nearer, at about 5.75 against 5.82.
    const Case cases[] = {
        {"circle centre keeps the start", arcXY(1, 1, 0, kTwoPi), DnGePoint3d(0, 0, 0), DnGePoint3d(1, 0, 0)},
        {"circle, point above", arcXY(1, 1, 0, kTwoPi), DnGePoint3d(0, 3, 4), DnGePoint3d(0, 1, 0)},
        {"ellipse, first axis", arcXY(2, 1, 0, kTwoPi), DnGePoint3d(3, 0, 0), DnGePoint3d(2, 0, 0)},
        {"ellipse, centre", arcXY(2, 1, 0, kTwoPi), DnGePoint3d(0, 0, 0), DnGePoint3d(0, 1, 0)},
        {"ellipse, general", arcXY(2, 1, 0, kTwoPi), DnGePoint3d(1, 1, 0),
         DnGePoint3d(0.965728725068398, 0.875695156658093, 0)},
        {"minor radius the larger", arcXY(1, 2, 0, kTwoPi), DnGePoint3d(1, 1, 0),
         DnGePoint3d(0.875695156658093, 0.965728725068398, 0)},
        {"nearest of the ellipse off the arc", arcXY(2, 1, 0.5, 2.5), DnGePoint3d(0, -5, 0),
         arcXY(2, 1, 0.5, 2.5).evalPoint(0.5)},
        {"flattened ellipse", arcXY(2, 0, 0, kTwoPi), DnGePoint3d(1, 3, 0), DnGePoint3d(1, 0, 0)},
    };
    for (const Case& c : cases) {
        DnGeImpPointOnCurve3d poc;
        c.arc.getClosestPointTo(c.point, poc, gDnGeDefaultTol);
        EXPECT_EQ(poc.curve(), &c.arc) << c.name;
        EXPECT_LT(poc.point().distanceTo(c.expected), 1e-9) << c.name;
        // The variant that returns a plain point has to agree with the one that fills a
        // point-on-curve.
        EXPECT_LT(c.arc.closestPointTo(c.point, gDnGeDefaultTol).distanceTo(c.expected), 1e-9) << c.name;
    }
    DnGeImpPointOnCurve3d poc;
    arcXY(2, 1, 0, kTwoPi).getClosestPointTo(DnGePoint3d(1, 1, 0), poc, gDnGeDefaultTol);
    // The angle follows from x = 2 cos t with x = 0.9657. Only the parameter is read, because the
    // arc was a temporary and no longer exists at this line.
    EXPECT_NEAR(poc.parameter(), 1.066873594550090, 1e-9);
}

TEST(EllipArcClosest, PointMatchesADenseSearchOverManyArcs)
{
    // Besides plain arcs, the set covers a reversed one, one mirrored through a point by a scale
    // of -1, one with tilted axes that are not of unit length, and sizes from 1e-3 to 1e6.
    DnGeImpEllipArc3d reversed = arcXY(3, 1.2, 0.3, 5.0, DnGePoint3d(1, -1, 0.5));
    reversed.reverseParam();
    DnGeImpEllipArc3d negative = arcXY(2, 0.7, 1.0, 4.0);
    negative.scaleBy(-1.0, DnGePoint3d(0.5, 0.5, 0));
    const DnGeImpEllipArc3d arcs[] = {
        arcXY(1, 1, 0, kTwoPi),
        arcXY(2, 0.5, 0, kPi),
        reversed,
        negative,
        DnGeImpEllipArc3d(DnGePoint3d(0, 0, 1), DnGeVector3d(1, 1, 0), DnGeVector3d(-1, 1, 1), 1.5, 2.5, -1.0, 2.0),
        arcXY(1e6, 1e6, 0, 0.5),
        arcXY(1e-3, 4e-4, 0, kTwoPi),
    };
    // A fixed seed makes a failing point come up again on the next run.
    std::mt19937 rng(120);
    for (const DnGeImpEllipArc3d& arc : arcs) {
        // The absolute values keep the scale positive whatever sign the radii carry, as the range
        // of the distribution needs it to be.
        const double scale = std::fmax(std::fabs(arc.majorRadius()), std::fabs(arc.minorRadius()));
        std::uniform_real_distribution<double> u(-3 * scale, 3 * scale);
        for (int i = 0; i < 60; ++i) {
            const DnGePoint3d p = arc.center() + DnGeVector3d(u(rng), u(rng), 0.3 * u(rng));
            const double d = arc.closestPointTo(p, gDnGeDefaultTol).distanceTo(p);
            // The slack grows with the arc, since an absolute 1e-9 would ask too much at a radius
            // of 1e6 and too little at 1e-3.
            EXPECT_LE(d, bruteDistance(arc, p) + 1e-9 * scale) << "radius " << scale << " point " << i;
        }
    }
}

// A far point and a thin ellipse put the Lagrange root far from its bracket's start; the
// bracket grows geometrically, so the search ends quickly and finds the axis end.
TEST(EllipArcClosest, FarPointsOfThinEllipsesEndAtTheRightPoint)
{
    const DnGeImpEllipArc3d thin = arcXY(2.0, 1e-3, 0, kTwoPi);
    for (const DnGePoint3d& p : {DnGePoint3d(1e7, 3e6, 0), DnGePoint3d(-4e8, 1.0, 0), DnGePoint3d(3.0, 1e9, 5.0)}) {
        const double d = thin.closestPointTo(p, gDnGeDefaultTol).distanceTo(p);
        const double brute = bruteDistance(thin, p);
        // The slack is relative because neighbouring doubles near 1e9 are already about 1e-7
        // apart; a factor of 1e-12 allows 1e-3 there.
        EXPECT_LE(d, brute * (1.0 + 1e-12)) << p.x << " " << p.y << " excess " << d - brute;
    }
}

TEST(EllipArcClosest, LinePairs)
{
    struct Case {
        std::string name;
        DnGeImpEllipArc3d arc;
        DnGeImpLinearEnt3d line;
        double distance;
        DnGePoint3d onArc;
    };
    // The two flags of a line say whether it ends at its first and second point. Beside the
    // ellipse the gap is 3 in x and 1 in z, hence the root of 10. In the last case the unbounded
    // line would meet the arc at (0, 1, 0), but the segment stops at (0, 2, 0), which leaves a
    // distance of 1.
    const Case cases[] = {
        {"parallel line over the centre", arcXY(1, 1, 0, kTwoPi),
         DnGeImpLinearEnt3d(DnGePoint3d(0, 0, 2), DnGeVector3d(1, 1, 0), false, false), 2.0,
         DnGePoint3d(-std::sqrt(0.5), -std::sqrt(0.5), 0)}, // the first crossing of its projection
        {"line in the plane, outside the circle", arcXY(1, 1, 0, kTwoPi),
         DnGeImpLinearEnt3d(DnGePoint3d(0, 3, 0), DnGeVector3d(1, 0, 0), false, false), 2.0, DnGePoint3d(0, 1, 0)},
        {"parallel line beside an ellipse", arcXY(2, 1, 0, kTwoPi),
         DnGeImpLinearEnt3d(DnGePoint3d(5, 0, 1), DnGeVector3d(0, 1, 0), false, false), std::sqrt(10.0),
         DnGePoint3d(2, 0, 0)},
        {"skew line", arcXY(1, 1, 0, kTwoPi),
         DnGeImpLinearEnt3d(DnGePoint3d(3, 0, -1), DnGeVector3d(0, 0, 1), false, false), 2.0, DnGePoint3d(1, 0, 0)},
        {"segment ending short of the arc", arcXY(1, 1, 0, kPi),
         DnGeImpLinearEnt3d(DnGePoint3d(0, 2, 0), DnGePoint3d(0, 3, 0), true, true), 1.0, DnGePoint3d(0, 1, 0)},
    };
    for (const Case& c : cases) {
        DnGeImpPointOnCurve3d onArc, onLine;
        c.arc.getClosestPointTo(c.line, onArc, onLine, gDnGeDefaultTol);
        EXPECT_EQ(onArc.curve(), &c.arc) << c.name;
        EXPECT_EQ(onLine.curve(), &c.line) << c.name;
        EXPECT_NEAR(onArc.point().distanceTo(onLine.point()), c.distance, 1e-9) << c.name;
        // Looser than the distance check: near a minimum the distance changes only with the square
        // of a shift along the curve, so the position is less sharply fixed than the distance.
        EXPECT_LT(onArc.point().distanceTo(c.onArc), 1e-6) << c.name;
    }
}

// Random lines and segments against arcs: the pair is no farther apart than a dense search.
TEST(EllipArcClosest, LinePairsMatchADenseSearch)
{
    std::mt19937 rng(121);
    std::uniform_real_distribution<double> u(-3, 3);
    const DnGeImpEllipArc3d arcs[] = {
        arcXY(1, 1, 0, kTwoPi), arcXY(2, 0.6, 0.4, 4.0),
        DnGeImpEllipArc3d(DnGePoint3d(0, 0, 1), DnGeVector3d(1, 0, 1), DnGeVector3d(0, 1, 0), 1.5, 1.0, -1.0, 2.0)};
    for (const DnGeImpEllipArc3d& arc : arcs) {
        for (int i = 0; i < 40; ++i) {
            const DnGePoint3d p(u(rng), u(rng), u(rng));
            DnGeVector3d d(u(rng), u(rng), u(rng));
            // Takes away the part of the direction along the unit normal, which leaves a line
            // parallel to the plane of the arc.
            if (i % 3 == 0)
                d = d - arc.normal().normal() * d.dotProduct(arc.normal().normal()); // parallel
            // Odd rounds use the segment from p to p + d, even ones the whole line. Together with
            // the step of three above, both kinds occur parallel and oblique: round 0 is a
            // parallel line, round 3 a parallel segment.
            const bool segment = i % 2 == 1;
            const DnGeImpLinearEnt3d line(p, d, segment, segment);
            DnGeImpPointOnCurve3d onArc, onLine;
            arc.getClosestPointTo(line, onArc, onLine, gDnGeDefaultTol);
            const double found = onArc.point().distanceTo(onLine.point());
            double brute = 1e300;
            // Only the arc is sampled; for each sample the line itself supplies the nearest foot.
            for (int k = 0; k <= 3000; ++k) {
                const DnGePoint3d x =
                    arc.evalPoint(arc.startParam() + (arc.endParam() - arc.startParam()) * k / 3000.0);
                DnGePoint3d foot;
                line.closestParam(x, foot);
                brute = std::fmin(brute, x.distanceTo(foot));
            }
            EXPECT_LE(found, brute + 1e-6) << "line " << i;
            // Catches an answer that is near the arc but lies beyond the end of a segment.
            EXPECT_TRUE(line.isOn(onLine.point(), DnGeTol(1e-9, 1e-12))) << "line " << i;
        }
    }
}

TEST(EllipArcClosest, CoplanarCirclePairs)
{
    struct Case {
        std::string name;
        DnGeImpEllipArc3d a, b;
        DnGePoint3d onA, onB;
    };
    // Each expected pair lies on the line through the centres, except where the circles cross. For
    // the small circle inside the large one, the gap is 1 towards +x and 3 towards -x. Crossing
    // circles meet at two points, and the upper one is expected.
    const Case cases[] = {
        {"touching", arcXY(1, 1, 0, kTwoPi), arcXY(1, 1, 0, kTwoPi, DnGePoint3d(2, 0, 0)), DnGePoint3d(1, 0, 0),
         DnGePoint3d(1, 0, 0)},
        {"apart", arcXY(1, 1, 0, kTwoPi), arcXY(1, 1, 0, kTwoPi, DnGePoint3d(3, 0, 0)), DnGePoint3d(1, 0, 0),
         DnGePoint3d(2, 0, 0)},
        {"small inside large", arcXY(3, 3, 0, kTwoPi), arcXY(1, 1, 0, kTwoPi, DnGePoint3d(1, 0, 0)),
         DnGePoint3d(3, 0, 0), DnGePoint3d(2, 0, 0)},
        {"crossing", arcXY(1, 1, 0, kTwoPi), arcXY(1, 1, 0, kTwoPi, DnGePoint3d(1, 0, 0)),
         DnGePoint3d(0.5, std::sqrt(0.75), 0), DnGePoint3d(0.5, std::sqrt(0.75), 0)},
    };
    for (const Case& c : cases) {
        DnGeImpPointOnCurve3d onA, onB;
        c.a.getClosestPointTo(c.b, onA, onB, gDnGeDefaultTol);
        EXPECT_LT(onA.point().distanceTo(c.onA), 1e-9) << c.name;
        EXPECT_LT(onB.point().distanceTo(c.onB), 1e-9) << c.name;
        EXPECT_EQ(onA.curve(), &c.a);
        EXPECT_EQ(onB.curve(), &c.b);
    }
    // Concentric arcs and arcs whose facing points lie off their ranges meet at their ends.
    DnGeImpPointOnCurve3d onA, onB;
    // The angles shared by both arcs run from 0.5 to 1, and the radii differ by 1 all along them,
    // so the distance is checked but not the points.
    const DnGeImpEllipArc3d inner = arcXY(1, 1, 0, 1), outer = arcXY(2, 2, 0.5, 2);
    inner.getClosestPointTo(outer, onA, onB, gDnGeDefaultTol);
    EXPECT_NEAR(onA.point().distanceTo(onB.point()), 1.0, 1e-12);
    // The halves face away from each other. The points (1, 0, 0) and (2, 0, 0) would be nearest on
    // full circles but belong to neither arc, so the ends count: (0, 1, 0) and (3, 1, 0) are 3
    // apart.
    const DnGeImpEllipArc3d left = arcXY(1, 1, kPi / 2, 3 * kPi / 2),
                            right = arcXY(1, 1, -kPi / 2, kPi / 2, DnGePoint3d(3, 0, 0));
    left.getClosestPointTo(right, onA, onB, gDnGeDefaultTol);
    EXPECT_NEAR(onA.point().distanceTo(onB.point()), 3.0, 1e-9);
}

TEST(EllipArcClosest, NormalPointOfACircle)
{
    const DnGeImpEllipArc3d circle = arcXY(1, 1, 0, kTwoPi);
    struct Case {
        double guess, expected;
    };
    // From (2, 0, 0) the circle has two normal points, at 0 and at pi. The parameter already in
    // poc serves as the guess and selects the one close to it.
    for (const Case& c : {Case{0.3, 0.0}, Case{2.8, kPi}}) {
        DnGeImpPointOnCurve3d poc(&circle, c.guess);
        ASSERT_TRUE(circle.getNormalPoint(DnGePoint3d(2, 0, 0), poc, gDnGeDefaultTol));
        EXPECT_LT(poc.point().distanceTo(circle.evalPoint(c.expected)), 1e-12) << c.guess;
    }
    DnGeImpPointOnCurve3d poc(&circle, 0.3);
    // A point off the plane is refused, and so is the centre, where every point of the circle
    // would do. A refusal must leave the guess in poc as it was.
    EXPECT_FALSE(circle.getNormalPoint(DnGePoint3d(2, 0, 1), poc, gDnGeDefaultTol));
    EXPECT_FALSE(circle.getNormalPoint(DnGePoint3d(0, 0, 0), poc, gDnGeDefaultTol));
    EXPECT_EQ(poc.parameter(), 0.3);
    // Only the normal point within the arc qualifies.
    const DnGeImpEllipArc3d upper = arcXY(1, 1, 0.5, 2.5);
    DnGeImpPointOnCurve3d hint(&upper, 0.6);
    // The normal points for (0, -3, 0) lie at pi / 2 and 3 pi / 2. Only the first, about 1.57,
    // falls between 0.5 and 2.5, so it is returned although it is the farther one.
    ASSERT_TRUE(upper.getNormalPoint(DnGePoint3d(0, -3, 0), hint, gDnGeDefaultTol));
    EXPECT_LT(hint.point().distanceTo(DnGePoint3d(0, 1, 0)), 1e-12);
}

} // namespace
