/*
 * Checks what an elliptical arc returns when it is offset, projected, lifted back from a
 * projection and boxed, against values worked out separately from radii, angles and evalPoint.
 * Circle offsets and projected arcs are sampled at the same parameter as their source, so the
 * tests fix the parametrisation as well as the shape. offset and project hand over new objects,
 * which a unique_ptr takes charge of, or null when there is no result. Source arcs are declared
 * before the results made from them and so outlive them, which matters where a result points back
 * at its arc.
 */
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTwoPi = 2.0 * kPi;
const DnGeVector3d kZ = DnGeVector3d::kZAxis;

// The axes are world x and y, so the arc runs counter-clockwise about +z and evaluates to center +
// (a cos t, b sin t, 0). The tests also pass zero radii, to get a flattened or a collapsed arc.
DnGeImpEllipArc3d arcXY(double a, double b, double start, double end, const DnGePoint3d& center = DnGePoint3d::kOrigin)
{
    return DnGeImpEllipArc3d(center, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, a, b, start, end);
}

// Parallel projection of a point onto the plane along the direction.
DnGePoint3d projectAlong(const DnGePoint3d& p, const DnGeImpPlanarEnt& plane, const DnGeVector3d& dir)
{
    // Neither the normal nor the direction needs unit length, because both scales cancel in the
    // quotient. With p = (1, 0, 0), the plane through (0, 0, -1) with normal (1, 0, 1) and
    // direction (1, 0, -0.5), the quotient is 2 / 0.5 = 4 and the result (-3, 0, 2). The direction
    // must not lie within the plane, or the divisor is zero.
    const DnGeVector3d n = plane.normal();
    return p - dir * ((p - plane.pointOnPlane()).dotProduct(n) / dir.dotProduct(n));
}

// A positive distance along the arc's own normal shrinks the circle, so the signed radius is 1 -
// distance, with the sign of the distance reversed when the normal is -z. A negative signed radius
// is expected as a positive radius with the axes turned round: distance 2 gives 1 - 2 = -1, hence
// radius 1 and major axis -x.
TEST(EllipArcOffset, CircleOffsetsShrinkCollapseAndFlip)
{
    struct Case {
        std::string name;
        DnGeVector3d normal;
        double distance, radius;
        bool flipped, collapsed;
    };
    const Case cases[] = {
        {"inwards", kZ, 0.25, 0.75, false, false},
        {"outwards", kZ, -0.5, 1.5, false, false},
        {"onto the centre", kZ, 1.0, 0.0, false, true},
        {"past the centre", kZ, 2.0, 1.0, true, false},
        {"other side of the plane", -kZ, -0.25, 0.75, false, false},
    };
    const DnGeImpEllipArc3d circle = arcXY(1, 1, 0.5, 2.5);
    for (const Case& c : cases) {
        DnGeArray<double> starts, ends;
        // A stale entry that offset has to remove: the length checks below expect 0 or 1 entries,
        // so a call that merely appended, or left the array alone, would fail.
        starts.append(9.0);
        std::unique_ptr<DnGeImpCurve3d> off(circle.offset(c.distance, c.normal, &starts, &ends, 0, gDnGeDefaultTol));
        ASSERT_NE(off, nullptr) << c.name;
        // static_cast verifies nothing, so this has to stop the test before the result is used as
        // an arc.
        ASSERT_TRUE(off->isKindOf(17, false)) << c.name;
        // Compares addresses: the offset must refer to this very circle, not to a copy of it.
        EXPECT_EQ(off->exactOffsetBaseCurve(), &circle) << c.name;
        const auto* arc = static_cast<const DnGeImpEllipArc3d*>(off.get());
        EXPECT_NEAR(arc->majorRadius(), c.radius, 1e-15) << c.name;
        EXPECT_NEAR(arc->minorRadius(), c.radius, 1e-15) << c.name;
        if (c.collapsed) {
            // The entity handed out by isDegenerate belongs to the caller, hence the delete at the
            // end of the branch. The checks after the null test are EXPECT ones, which do not
            // return early, so the delete is reached.
            DnGeImpEntity3d* point = nullptr;
            ASSERT_TRUE(arc->isDegenerate(point, gDnGeDefaultTol)) << c.name;
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(point->type(true), 5);
            EXPECT_LT(static_cast<DnGeImpPosition3d*>(point)->point3d().distanceTo(DnGePoint3d::kOrigin), 1e-15);
            delete point;
        } else {
            // Every offset point lies at the distance from its base point, along the normal.
            for (double t : {0.5, 1.5, 2.5}) {
                // Using one t on both curves requires the offset to keep the base parametrisation.
                // Past the centre, the point at t sits diametrically opposite its base point,
                // which makes the distance 1 + 1 = 2, as asked for.
                EXPECT_NEAR(arc->evalPoint(t).distanceTo(DnGePoint3d::kOrigin), c.radius, 1e-12) << c.name;
                EXPECT_NEAR(arc->evalPoint(t).distanceTo(circle.evalPoint(t)), std::fabs(c.distance), 1e-12) << c.name;
            }
        }
        EXPECT_EQ(arc->majorAxis().x, c.flipped ? -1.0 : 1.0) << c.name;
        // The arrays stay empty for an ordinary or a collapsed offset. Only the flipped one
        // reports an interval, and it is the whole range of the arc, 0.5 to 2.5.
        ASSERT_EQ(starts.length(), c.flipped ? 1 : 0) << c.name;
        if (c.flipped) {
            EXPECT_EQ(starts[0], 0.5);
            EXPECT_EQ(ends[0], 2.5);
        }
    }
    // A distance that is not a number makes nothing.
    EXPECT_EQ(circle.offset(std::nan(""), kZ, nullptr, nullptr, 0, gDnGeDefaultTol), nullptr);
    // An ellipse has no closed form: the generic offset answers, at the distance everywhere.
    const DnGeImpEllipArc3d ellipse = arcXY(2, 1, 0.5, 2.5);
    // The ellipse bends most sharply at the ends of its major axis, with a curvature radius of 1 *
    // 1 / 2 = 0.5. The inward distance 0.3 stays below that, so the offset has no cusp and the
    // nearest ellipse point really is 0.3 away.
    std::unique_ptr<DnGeImpCurve3d> off(ellipse.offset(0.3, kZ, nullptr, nullptr, 0, gDnGeDefaultTol));
    ASSERT_NE(off, nullptr);
    for (double t : {0.6, 1.5, 2.4}) {
        const DnGeImpEllipArc3d& e = ellipse;
        DnGeImpPointOnCurve3d near;
        // Measuring to the closest point makes no assumption that the generic offset shares its
        // parameters with the ellipse.
        e.getClosestPointTo(off->evalPoint(t), near, gDnGeDefaultTol);
        EXPECT_NEAR(near.point().distanceTo(off->evalPoint(t)), 0.3, 1e-9) << t;
    }
}

TEST(EllipArcProject, EdgeOnArcsBecomeSegments)
{
    const DnGeImpEllipArc3d circle = arcXY(2, 2, 0, kTwoPi);
    // The plane y = 5, looked at along y, sees the circle edge-on. Its points (2 cos t, 2 sin t,
    // 0) land on (2 cos t, 5, 0), a segment from x = -2 to 2 and so of length 4.
    const DnGeImpPlanarEnt xz(DnGePoint3d(0, 5, 0), DnGeVector3d(0, 1, 0));
    std::unique_ptr<DnGeImpEntity3d> e(circle.project(xz, DnGeVector3d(0, 1, 0), gDnGeDefaultTol));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->type(true), 23);
    const auto* seg = static_cast<const DnGeImpLinearEnt3d*>(e.get());
    EXPECT_NEAR(seg->evalPoint(0.0).distanceTo(seg->evalPoint(1.0)), 4.0, 1e-12);
    EXPECT_NEAR(seg->evalPoint(0.0).y, 5.0, 1e-12);

    // A quarter arc covers only the part of the segment between its end projections.
    const DnGeImpEllipArc3d quarter = arcXY(2, 2, 0.2, 1.2);
    std::unique_ptr<DnGeImpEntity3d> q(quarter.project(xz, DnGeVector3d(0, 1, 0), gDnGeDefaultTol));
    ASSERT_NE(q, nullptr);
    const auto* part = static_cast<const DnGeImpLinearEnt3d*>(q.get());
    const double x0 = part->evalPoint(0.0).x, x1 = part->evalPoint(1.0).x;
    // On 0.2 to 1.2 the cosine only falls, so the extremes are at the arc's ends: about 0.725 and
    // 1.960. fmin and fmax leave open which way the segment runs.
    EXPECT_NEAR(std::fmin(x0, x1), 2 * std::cos(1.2), 1e-12);
    EXPECT_NEAR(std::fmax(x0, x1), 2 * std::cos(0.2), 1e-12);
    // A collapsed arc projects to a point; a direction within the plane to nothing.
    std::unique_ptr<DnGeImpEntity3d> p(
        arcXY(0, 0, 0, 1, DnGePoint3d(1, 1, 1)).project(xz, DnGeVector3d(0, 1, 0), gDnGeDefaultTol));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type(true), 5);
    // The direction is at right angles to the plane's normal, so the projection would divide by
    // zero.
    EXPECT_EQ(circle.project(xz, DnGeVector3d(1, 0, 0), gDnGeDefaultTol), nullptr);
}

TEST(EllipArcProject, ProjectedArcsEvaluateToTheProjectedPoints)
{
    struct Case {
        std::string name;
        DnGeImpEllipArc3d arc;
        DnGeImpPlanarEnt plane;
        DnGeVector3d direction;
        double major, minor;
    };
    // A unit vector 60 degrees away from y. Seen along z only its y part, cos 60 = 0.5, remains,
    // which gives the first case its minor radius of 0.5.
    const DnGeVector3d tiltedMinor(0.0, std::cos(kPi / 3), std::sin(kPi / 3));
    DnGeImpEllipArc3d reversed(DnGePoint3d(1, 2, 3), DnGeVector3d(1, 1, 0), DnGeVector3d(-1, 1, 0.5), 2.0, 1.0, 0.3,
                               4.0);
    // Has to come before the table is built, because the table stores copies of the arc.
    reversed.reverseParam();
    // Radii of 0.0 mean that the row states no expected size and is judged by its points alone. In
    // the second row the direction has dot product -0.5 with the arc's normal but 0.5 with the
    // plane's, so the image turns the opposite way about the plane's normal.
    const Case cases[] = {
        {"circle tilted 60 degrees", DnGeImpEllipArc3d(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, tiltedMinor, 1, 1),
         DnGeImpPlanarEnt(DnGePoint3d::kOrigin, kZ), kZ, 1.0, 0.5},
        {"oblique direction flips the view", arcXY(1.5, 1, 0.2, 5.0),
         DnGeImpPlanarEnt(DnGePoint3d(0, 0, -1), DnGeVector3d(1, 0, 1)), DnGeVector3d(1, 0, -0.5), 0.0, 0.0},
        {"reversed ellipse", reversed, DnGeImpPlanarEnt(DnGePoint3d(0, 0, -2), DnGeVector3d(0.2, 0.1, 1)),
         DnGeVector3d(0.3, -0.2, 1), 0.0, 0.0},
        {"tiny tilted circle",
         DnGeImpEllipArc3d(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0.3), tiltedMinor, 1e-7, 1e-7),
         DnGeImpPlanarEnt(DnGePoint3d::kOrigin, kZ), DnGeVector3d(0.1, 0, 1), 0.0, 0.0},
        {"large tilted ellipse",
         DnGeImpEllipArc3d(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0.3), tiltedMinor, 3e5, 1e5),
         DnGeImpPlanarEnt(DnGePoint3d::kOrigin, kZ), DnGeVector3d(0.1, 0, 1), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DnGeImpEntity3d> e(c.arc.project(c.plane, c.direction, gDnGeDefaultTol));
        ASSERT_NE(e, nullptr) << c.name;
        ASSERT_TRUE(e->isKindOf(17, false)) << c.name;
        const auto* image = static_cast<const DnGeImpEllipArc3d*>(e.get());
        if (c.major > 0.0) {
            EXPECT_NEAR(image->majorRadius(), c.major, 1e-12) << c.name;
            EXPECT_NEAR(image->minorRadius(), c.minor, 1e-12) << c.name;
        }
        // Projecting two perpendicular axes generally gives two slanted ones, which are not the
        // axes of the image ellipse. The result must therefore find new perpendicular axes and
        // still reach each projected point at the original t, as the loop below demands.
        EXPECT_LT(std::fabs(image->majorAxis().dotProduct(image->minorAxis())), 1e-9) << c.name;
        for (int i = 0; i <= 10; ++i) {
            const double t = c.arc.startParam() + (c.arc.endParam() - c.arc.startParam()) * i / 10.0;
            const DnGePoint3d expected = projectAlong(c.arc.evalPoint(t), c.plane, c.direction);
            // The tolerance follows the size of the arc: 1e-16 for the radius 1e-7, 3e-4 for the
            // radius 3e5. A fixed one would be meaningless for one of them.
            const double scale = c.arc.majorRadius();
            EXPECT_LT(image->evalPoint(t).distanceTo(expected), 1e-9 * scale) << c.name << " t " << t;
        }
        // Lifting each projected point gives back the arc's point.
        for (double t : {c.arc.startParam() + 0.1, 0.5 * (c.arc.startParam() + c.arc.endParam())}) {
            DnGeImpPointOnCurve3d projected(image, t);
            DnGeImpPointOnCurve3d lifted;
            c.arc.liftProjectedPoint(projected, c.plane, c.direction, lifted, gDnGeDefaultTol);
            // The lifted point must be bound to the arc in the table, not to the projected image
            // it came from.
            ASSERT_EQ(lifted.curve(), &c.arc) << c.name;
            EXPECT_LT(lifted.point().distanceTo(c.arc.evalPoint(t)), 1e-9 * std::fmax(1.0, c.arc.majorRadius()))
                << c.name;
        }
    }
    // A circle made as such stays one when its image is a circle and it has a handle.
    DnGeImpEllipArc3d circle = arcXY(1, 1, 0, kTwoPi);
    // Must exist before project is called, since the type expected below depends on it. Being
    // declared after the circle, it is also destroyed first.
    DnGeEntity3d handle(&circle);
    std::unique_ptr<DnGeImpEntity3d> image(
        circle.project(DnGeImpPlanarEnt(DnGePoint3d(0, 0, 3), kZ), kZ, gDnGeDefaultTol));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type(true), 11);
}

TEST(EllipArcProject, LiftingOntoAnEdgeOnArcFindsThePointOverIt)
{
    // Seen along y, the circle is the segment from x = -1 to 1: its points over (0.6, 5, 0)
    // are (0.6, +-0.8, 0).
    const DnGeImpEllipArc3d upper = arcXY(1, 1, 0, kPi);
    const DnGeImpPlanarEnt plane(DnGePoint3d(0, 5, 0), DnGeVector3d(0, 1, 0));
    const DnGeImpLinearEnt3d seg(DnGePoint3d(-1, 5, 0), DnGePoint3d(1, 5, 0), true, true);
    // The segment runs from x = -1 at parameter 0 to x = 1 at parameter 1, so 0.8 means x = -1 +
    // 0.8 * 2 = 0.6. Only the candidate with y = +0.8 is in the range 0 to pi of the upper half.
    DnGeImpPointOnCurve3d projected(&seg, 0.8);
    DnGeImpPointOnCurve3d lifted;
    upper.liftProjectedPoint(projected, plane, DnGeVector3d(0, 1, 0), lifted, gDnGeDefaultTol);
    ASSERT_EQ(lifted.curve(), &upper);
    EXPECT_LT(lifted.point().distanceTo(DnGePoint3d(0.6, 0.8, 0)), 1e-12);
}

TEST(EllipArcBounds, BlocksEncloseTheArc)
{
    // The full unit circle: the box [-1, 1]^2 x [0, 0], grown by 1e-8.
    DnGeImpBoundBlock3d block;
    const DnGeImpEllipArc3d circle = arcXY(1, 1, 0, kTwoPi);
    circle.boundBlock(block, 3, DnGeImpInterval(0, kTwoPi), false);
    DnGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    // The tolerance is far smaller than the margin of 1e-8, so the margin itself is tested. The
    // flat circle thus gets a box 2e-8 thick in z.
    EXPECT_NEAR(lo.x, -1 - 1e-8, 1e-15);
    EXPECT_NEAR(hi.y, 1 + 1e-8, 1e-15);
    EXPECT_NEAR(lo.z, -1e-8, 1e-15);
    EXPECT_NEAR(hi.z, 1e-8, 1e-15);

    DnGeImpEllipArc3d reversed(DnGePoint3d(1, 2, 3), DnGeVector3d(1, 1, 0), DnGeVector3d(-1, 1, 0.5), 2.0, 1.0, 0.3,
                               4.0);
    reversed.reverseParam();
    struct Case {
        std::string name;
        DnGeImpEllipArc3d arc;
        double from, to;
    };
    // In the half circle the highest point, at pi / 2, is not an end of the range, so boxing the
    // two ends would miss it. The flattened arc passes pi and thus reaches x = -2 between its
    // ends. The large arc bulges about 50 units over a sweep of only 0.01.
    const Case cases[] = {
        {"half circle", arcXY(1, 1, 0, kPi), 0, kPi},
        {"tilted ellipse", reversed, 0.3, 4.0},
        {"sub-range", reversed, 1.0, 2.0},
        {"small sweep", arcXY(5, 3, 1.0, 1.3), 1.0, 1.3},
        {"flattened", arcXY(2, 0, 0.5, 5.0), 0.5, 5.0},
        {"large radius", arcXY(1e6, 1e6, 0, 0.01), 0, 0.01},
    };
    for (const Case& c : cases) {
        for (bool oriented : {false, true}) {
            DnGeImpBoundBlock3d b;
            c.arc.boundBlock(b, 3, DnGeImpInterval(c.from, c.to), oriented);
            // Grows with the radius, to 0.1 for the radius 1e6, as rounding in the coordinates
            // does.
            const DnGeTol loose(1e-7 * std::fmax(1.0, c.arc.majorRadius()), 1e-12);
            for (int i = 0; i <= 200; ++i) {
                const DnGePoint3d p = c.arc.evalPoint(c.from + (c.to - c.from) * i / 200.0);
                EXPECT_TRUE(b.isOn(p, loose)) << c.name << (oriented ? " oriented" : " box") << " sample " << i;
            }
        }
    }
    // A query changes nothing on the arc.
    const DnGeImpEllipArc3d arc = arcXY(1, 1, 0.5, 2.0);
    // The interval asked for starts before the arc does. Had the query stored it in the arc, the
    // checks below would read 0 and 1 instead of 0.5 and 2.
    arc.boundBlock(block, 3, DnGeImpInterval(0.0, 1.0), true);
    EXPECT_EQ(arc.startParam(), 0.5);
    EXPECT_EQ(arc.endParam(), 2.0);
}

} // namespace
