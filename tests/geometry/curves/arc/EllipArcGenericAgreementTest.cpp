// The arc's closed forms against the curve base's generic bodies, run on a wrapper that
// knows nothing of the arc but its evaluation.

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/curves/GenericTestCurves.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTwoPi = 2.0 * kPi;

// The arc seen only through its points and derivatives.
class GenericArc : public GenericTestCurve {
public:
    // Keeps its own copy of the arc, so the wrapper does not depend on the lifetime of the
    // argument. The last value given to the base is a full turn for a closed arc and 0 for an open
    // one.
    explicit GenericArc(const DnGeImpEllipArc3d& arc)
        : GenericTestCurve(arc.startParam(), arc.endParam(), arc.isClosed() ? kTwoPi : 0.0), m_arc(arc)
    {
    }
    int type(bool) const override { return 994; }
    // Both copies are new objects that the caller has to delete. The argument of this one is
    // ignored.
    GenericArc* copy(const DnGeImpObject*) const override { return new GenericArc(*this); }
    GenericArc* copy() const override { return new GenericArc(*this); }
    void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        // Asks for three derivatives and passes them on in the order they arrive, so d must have
        // room for three vectors.
        DnGeArray<DnGeVector3d> derivs;
        p = m_arc.evalPoint(t, 3, derivs);
        for (int i = 0; i < 3; ++i)
            d[i] = derivs[i];
    }

private:
    DnGeImpEllipArc3d m_arc;
};

struct ArcCase {
    std::string name;
    DnGeImpEllipArc3d arc;
};

// Arcs shared by the three comparisons below, chosen for range of scale: the tiny sweep is only 2
// * 1e-4 = 2e-4 long, the last arc 5e5. The reversed arc must be reversed before the list is
// built, because the list holds copies.
std::vector<ArcCase> arcTable()
{
    DnGeImpEllipArc3d reversed(DnGePoint3d(1, 2, 3), DnGeVector3d(1, 1, 0), DnGeVector3d(-1, 1, 0.5), 2.0, 1.0, 0.3,
                               4.0);
    reversed.reverseParam();
    return {
        {"full circle", DnGeImpEllipArc3d()},
        {"half ellipse",
         DnGeImpEllipArc3d(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 2.0, 1.0, 0.0, kPi)},
        {"reversed tilted ellipse", reversed},
        {"tiny sweep", DnGeImpEllipArc3d(DnGePoint3d(0, 0, 1), DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 2.0, 2.0,
                                         0.3, 0.3 + 1e-4)},
        {"radius 1e6",
         DnGeImpEllipArc3d(DnGePoint3d(5, 5, 0), DnGeVector3d::kXAxis, DnGeVector3d::kZAxis, 1e6, 1e6, 0.0, 0.5)},
    };
}

// The larger radius in absolute value, used to scale tolerances and the spread of random points to
// the arc.
double radiusOf(const DnGeImpEllipArc3d& arc)
{
    return std::fmax(std::fabs(arc.majorRadius()), std::fabs(arc.minorRadius()));
}

TEST(EllipArcAgreement, LengthAndAreaMatchTheGenericBodies)
{
    for (const ArcCase& c : arcTable()) {
        const GenericArc generic(c.arc);
        const double t0 = c.arc.startParam(), t1 = c.arc.endParam();
        const double closed = c.arc.length(t0, t1, 1e-10);
        const double numeric = generic.length(t0, t1, 1e-10);
        EXPECT_NEAR(closed, numeric, 1e-9 * std::fmax(1.0, std::fabs(numeric))) << c.name;
        // Swapping the limits must negate the length, so a closed form that returned its absolute
        // value would fail here.
        EXPECT_NEAR(c.arc.length(t1, t0, 1e-10), -numeric, 1e-9 * std::fmax(1.0, std::fabs(numeric))) << c.name;

        double areaClosed = 0.0, areaGeneric = 0.0;
        ASSERT_TRUE(c.arc.area(t0, t1, areaClosed, gDnGeDefaultTol)) << c.name;
        // An arc on which the generic search finds no area is recorded as a failure, but the loop
        // goes on to the next arc. A closed form without a result ends the whole test.
        if (generic.area(t0, t1, areaGeneric, gDnGeDefaultTol)) {
            const double scale = radiusOf(c.arc) * radiusOf(c.arc);
            // Only magnitudes are compared, so the two bodies may differ in sign. The tolerance
            // grows with the square of the radius because an area does: 1e4 for the radius 1e6.
            EXPECT_NEAR(std::fabs(areaClosed), std::fabs(areaGeneric), 1e-8 * scale) << c.name;
        } else {
            ADD_FAILURE() << c.name << ": the generic area found nothing";
        }
    }
}

TEST(EllipArcAgreement, AxisAlignedBoxesAgreeWithTheGenericBlock)
{
    for (const ArcCase& c : arcTable()) {
        const GenericArc generic(c.arc);
        const DnGeImpInterval interval(c.arc.startParam(), c.arc.endParam());
        DnGeImpBoundBlock3d closedBlock, genericBlock;
        c.arc.boundBlock(closedBlock, 3, interval, false);
        generic.boundBlock(genericBlock, 3, interval, false);
        DnGePoint3d lo1, hi1, lo2, hi2;
        closedBlock.getMinMaxPoints(lo1, hi1);
        genericBlock.getMinMaxPoints(lo2, hi2);
        // The generic box encloses its fitted (oriented) sample block with a margin; the
        // closed form is the tight box. So the closed box lies within the generic one and
        // still holds every point of the arc.
        const double eps = 1e-9 * std::fmax(1.0, radiusOf(c.arc));
        // A one-sided comparison on each axis: the lower corner may not fall below the generic
        // one, nor the upper corner rise above it, beyond rounding.
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(lo1[i], lo2[i] - eps) << c.name << " axis " << i;
            EXPECT_LE(hi1[i], hi2[i] + eps) << c.name << " axis " << i;
        }
        // Checks the other side, that the closed box is not too small. The 501 samples include
        // both ends, and for the half ellipse sample 250 falls on pi / 2, where y has its maximum
        // of 1.
        for (int k = 0; k <= 500; ++k) {
            const DnGePoint3d p =
                c.arc.evalPoint(c.arc.startParam() + (c.arc.endParam() - c.arc.startParam()) * k / 500.0);
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(p[i], lo1[i] - eps) << c.name << " sample " << k;
                EXPECT_LE(p[i], hi1[i] + eps) << c.name << " sample " << k;
            }
        }
    }
}

TEST(EllipArcAgreement, ClosestPointsMatchTheGenericSearch)
{
    // The fixed seed repeats the same sequence on each run. One generator serves the whole table,
    // so inserting an arc or changing a loop count gives the later arcs different points.
    std::mt19937 rng(2025);
    for (const ArcCase& c : arcTable()) {
        const GenericArc generic(c.arc);
        const double r = radiusOf(c.arc);
        // The points spread to 2.5 radii either side of the centre in x and y, and half as far in
        // z, so they fall both inside and outside the arc and off its plane.
        std::uniform_real_distribution<double> u(-2.5 * r, 2.5 * r);
        for (int i = 0; i < 25; ++i) {
            const DnGePoint3d p = c.arc.center() + DnGeVector3d(u(rng), u(rng), 0.5 * u(rng));
            // Distances are compared rather than points, because two different points of an arc
            // can be equally near.
            const double closed = c.arc.closestPointTo(p, gDnGeDefaultTol).distanceTo(p);
            const double numeric = generic.closestPointTo(p, gDnGeDefaultTol).distanceTo(p);
            EXPECT_NEAR(closed, numeric, 1e-8 * std::fmax(1.0, r)) << c.name << " point " << i;
        }
        for (int i = 0; i < 10; ++i) {
            // Lines with an even index have no z part in their direction and so run parallel to
            // the plane of the arcs lying in xy. The odd ones are generally slanted.
            const DnGeImpLinearEnt3d line(c.arc.center() + DnGeVector3d(u(rng), u(rng), u(rng)),
                                          DnGeVector3d(u(rng), u(rng), i % 2 == 0 ? 0.0 : u(rng)), false, false);
            DnGeImpPointOnCurve3d a1, l1, a2, l2;
            c.arc.getClosestPointTo(line, a1, l1, gDnGeDefaultTol);
            generic.getClosestPointTo(line, a2, l2, gDnGeDefaultTol);
            const double closed = a1.point().distanceTo(l1.point());
            const double numeric = a2.point().distanceTo(l2.point());
            // The closed form is never worse; the generic grid search with its local refinement
            // may stop at a slightly worse pair (seen up to half a per cent off).
            EXPECT_LE(closed, numeric + 1e-8 * std::fmax(1.0, r)) << c.name << " line " << i;
            // Bounds the gap from the other side: the closed distance may be smaller than the
            // generic one, but by no more than two per cent, so a wrongly small distance is still
            // caught.
            EXPECT_NEAR(closed, numeric, 0.02 * numeric + 1e-8 * std::fmax(1.0, r)) << c.name << " line " << i;
        }
    }
}

} // namespace
