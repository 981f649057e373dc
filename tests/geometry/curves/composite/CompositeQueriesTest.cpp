/*
 * Checks the queries a composite curve answers by combining its components: length, area,
 * planarity, bounds, closest points, splitting, projection, explosion and sampling. Most tests use
 * the unit square, which runs counterclockwise from the origin over parameters 0 to 4, one unit
 * per side, so parameter 1.5 is (1, 0.5, 0) and expected values can be read off by hand. Results
 * have to be expressed in the composite's own parameter, not that of the component that produced
 * them. Tests that receive new curves take ownership of them, either through a smart pointer or by
 * deleting the pieces flagged as owned.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/curves/composite/CompositeTestSupport.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

using namespace composite_test;

namespace {

// The tolerance applies to each coordinate separately, not to the distance between the points.
void expectPoint(const DnGePoint3d& p, const DnGePoint3d& q, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
    EXPECT_NEAR(p.z, q.z, tol);
}

} // namespace

TEST(CompositeQueries, UnitSquareMeasures)
{
    CompositePtr sq = unitSquare();
    EXPECT_TRUE(sq->isClosed(gDnGeDefaultTol));
    DnGeImpPlanarEnt plane;
    ASSERT_TRUE(sq->isPlanar(plane, gDnGeDefaultTol));
    // Either direction of the normal is accepted, hence the absolute value.
    EXPECT_NEAR(std::fabs(plane.normal().z), 1.0, 1e-12);
    EXPECT_NEAR(plane.signedDistanceTo({0.3, 0.7, 0}), 0.0, 1e-12);
    DnGeImpLinearEnt3d line;
    EXPECT_FALSE(sq->isLinear(line, gDnGeDefaultTol));
    EXPECT_NEAR(sq->length(0, 4, 1e-10), 4.0, 1e-12);
    // The range covers half of the first side, all of the second and a quarter of the third: 0.5 +
    // 1 + 0.25 = 1.75.
    EXPECT_NEAR(sq->length(0.5, 2.25, 1e-10), 1.75, 1e-12);
    // A range running backwards counts negative, as on every curve.
    EXPECT_NEAR(sq->length(4, 0, 1e-10), -4.0, 1e-12);
    double area = 0.0;
    ASSERT_TRUE(sq->area(0, 4, area, gDnGeDefaultTol));
    // Measured about (0, 0, -1): the counterclockwise square is negative.
    EXPECT_NEAR(area, -1.0, 1e-12);
    // The lower bound -1 lies before the curve's start at 0, and such a range is refused rather
    // than clamped.
    EXPECT_FALSE(sq->area(-1, 4, area, gDnGeDefaultTol));

    struct Case {
        double from, len;
        bool forward;
        double expected;
    };
    // A negative length reverses the direction, and so does forward = false: from 3.5, both (-1,
    // true) and (1, false) give 2.5. Walking past an end stops there, so 3 + 5 gives 4 and 1 - 3
    // gives 0.
    const Case cases[] = {
        {0, 2.5, true, 2.5}, {3.5, -1, true, 2.5}, {3.5, 1, false, 2.5}, {0, 1, true, 1.0},       {0.5, 1.5, true, 2.0},
        {1.2, 0, true, 1.2}, {3, 5, true, 4.0},    {1, -3, true, 0.0},   {2.5, 0.75, true, 3.25},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(sq->paramAtLength(c.from, c.len, c.forward, 1e-10), c.expected, 1e-9)
            << c.from << " " << c.len << " " << c.forward;
    }
}

TEST(CompositeQueries, LinearityAndPlanarityCombineTheComponents)
{
    CompositePtr straight = chain({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    DnGeImpLinearEnt3d line;
    ASSERT_TRUE(straight->isLinear(line, gDnGeDefaultTol));
    EXPECT_TRUE(line.isOn(DnGePoint3d(5, 5, 5), gDnGeDefaultTol));
    // The plane starts with values unrelated to the chain, so that any write to it would show in
    // the check on x below.
    DnGeImpPlanarEnt plane(DnGePoint3d(9, 9, 9), DnGeVector3d(1, 0, 0));
    ASSERT_TRUE(straight->isPlanar(plane, gDnGeDefaultTol));
    // Colinear pieces span no plane: the argument stays as given.
    EXPECT_NEAR(plane.pointOnPlane().x, 9.0, 0);

    // The first two segments span z = 0 and the last one leaves it along z, so no single plane
    // holds all three.
    CompositePtr bent = chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}});
    EXPECT_FALSE(bent->isPlanar(plane, gDnGeDefaultTol));
    CompositePtr ell = chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    ASSERT_TRUE(ell->isPlanar(plane, gDnGeDefaultTol));
    EXPECT_NEAR(std::fabs(plane.normal().z), 1.0, 1e-12);
    // The segment alone fixes no plane. The half circle, which starts where the segment ends at
    // (1, 0, 0), supplies it.
    CompositePtr withArc = compositeOf({segment({3, 0, 0}, {1, 0, 0}), circularArc({0, 0, 0}, 1, 0, M_PI)});
    ASSERT_TRUE(withArc->isPlanar(plane, gDnGeDefaultTol));
    EXPECT_NEAR(std::fabs(plane.normal().z), 1.0, 1e-12);
}

TEST(CompositeQueries, DegenerateAnswers)
{
    CompositePtr sq = unitSquare();
    int code = 77;
    EXPECT_FALSE(sq->isDegenerate(code, gDnGeDefaultTol));
    DnGeArray<DnGeImpCurve3d*> none;
    DnGeImpCompositeCurve3d empty(none, false);
    // Set again so that the check after the call proves an empty composite reports itself
    // degenerate without writing a code.
    code = 77;
    EXPECT_TRUE(empty.isDegenerate(code, gDnGeDefaultTol));
    EXPECT_EQ(code, 77);
    // A non-null marker that the test never dereferences; it shows that this overload clears its
    // output to null even when it answers false.
    DnGeImpEntity3d* e = reinterpret_cast<DnGeImpEntity3d*>(1);
    EXPECT_FALSE(empty.isDegenerate(e, gDnGeDefaultTol));
    EXPECT_EQ(e, nullptr);
}

TEST(CompositeQueries, BoundBlockSpansTheComponents)
{
    CompositePtr sq = unitSquare();
    DnGeImpBoundBlock3d block;
    sq->boundBlock(block, 3, sq->interval(), false);
    // Each component's block carries its own margin, and the composite's adds one more.
    const double m = 2e-8;
    DnGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    expectPoint(lo, {-m, -m, -m}, 1e-12);
    expectPoint(hi, {1 + m, 1 + m, m}, 1e-12);
    // A range inside the second side only.
    sq->boundBlock(block, 3, DnGeImpInterval(1.25, 1.5), false);
    block.getMinMaxPoints(lo, hi);
    // Parameters 1.25 to 1.5 are y = 0.25 to 0.5 on the side x = 1, so the block's extent in x and
    // z comes from the margins alone.
    expectPoint(lo, {1 - m, 0.25 - m, -m}, 1e-12);
    expectPoint(hi, {1 + m, 0.5 + m, m}, 1e-12);
    DnGeImpBoundBlock3d oriented;
    sq->boundBlock(oriented, 3, sq->interval(), true);
    // Only containment is checked here, which holds however the oriented block's axes are chosen.
    for (const DnGePoint3d& p : {DnGePoint3d(0, 0, 0), DnGePoint3d(1, 1, 0), DnGePoint3d(0.5, 0, 0)}) {
        EXPECT_TRUE(oriented.isOn(p, gDnGeDefaultTol));
    }
}

TEST(CompositeQueries, ClosestPointsComeFromTheNearestComponent)
{
    CompositePtr sq = unitSquare();
    DnGeImpPointOnCurve3d poc;
    sq->getClosestPointTo(DnGePoint3d(2, 0.5, 0), poc, gDnGeDefaultTol);
    // The result must name the composite, since 1.5 (one full side plus half of the second) is a
    // parameter of the composite.
    EXPECT_EQ(poc.curve(), sq.get());
    EXPECT_NEAR(poc.parameter(), 1.5, 1e-9);
    expectPoint(poc.point(), {1, 0.5, 0});
    expectPoint(sq->closestPointTo(DnGePoint3d(0.5, 3, 0), gDnGeDefaultTol), {0.5, 1, 0});

    // This line is parallel to the top side, so many point pairs are equally close. Only the y
    // values and the distance are therefore definite.
    DnGeImpLinearEnt3d far(DnGePoint3d(-1, 3, 0), DnGePoint3d(3, 3, 0), true, true);
    DnGeImpPointOnCurve3d onSq, onLine;
    sq->getClosestPointTo(far, onSq, onLine, gDnGeDefaultTol);
    EXPECT_NEAR(onSq.point().y, 1.0, 1e-9);
    EXPECT_NEAR(onLine.point().y, 3.0, 1e-9);
    EXPECT_NEAR(sq->distanceTo(far, gDnGeDefaultTol), 2.0, 1e-9);
    // The other way round the generic body hands the pair to the composite.
    EXPECT_NEAR(far.distanceTo(*sq, gDnGeDefaultTol), 2.0, 1e-9);
}

TEST(CompositeQueries, SplitAndProjectKeepTheShape)
{
    CompositePtr sq = unitSquare();
    DnGeImpCurve3d* a = nullptr;
    DnGeImpCurve3d* b = nullptr;
    sq->getSplitCurves(2.0, a, b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // These take ownership of both halves, which lets a and b be reused for the second split
    // below.
    CurvePtr pa(a), pb(b);
    DnGeImpInterval ia, ib;
    a->getExtendedInterval(ia, false, false);
    b->getExtendedInterval(ib, false, false);
    // Both halves keep the parameters of the original curve, so the second one starts at 2 and not
    // at 0.
    EXPECT_NEAR(ia.upperBound(), 2.0, 0);
    EXPECT_NEAR(ib.lowerBound(), 2.0, 0);
    expectPoint(a->evalPoint(1.5), sq->evalPoint(1.5));
    expectPoint(b->evalPoint(3.5), sq->evalPoint(3.5));
    // Parameter 7 is outside [0, 4]; both outputs are reset to null instead of keeping the earlier
    // pointers.
    sq->getSplitCurves(7.0, a, b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);

    const DnGeImpPlanarEnt high(DnGePoint3d(0, 0, 5), DnGeVector3d(0, 0, 1));
    EntityPtr projected(sq->project(high, DnGeVector3d(0, 0, 1), gDnGeDefaultTol));
    ASSERT_NE(projected, nullptr);
    ASSERT_TRUE(projected->isKindOf(47, false));
    auto* p = static_cast<DnGeImpCompositeCurve3d*>(projected.get());
    EXPECT_EQ(p->numComponents(), 4);
    EXPECT_NEAR(p->length(0, 4, 1e-10), 4.0, 1e-12);
    expectPoint(p->evalPoint(1.5), {1, 0.5, 5});
}

TEST(CompositeQueries, ExplodeOverASubRangeCutsTheEndComponents)
{
    CompositePtr sq = unitSquare();
    DnGeArray<DnGeImpCurve3d*> curves;
    DnGeArray<int> owned;
    const DnGeImpInterval range(0.5, 3.25);
    ASSERT_TRUE(sq->explode(curves, owned, &range));
    ASSERT_EQ(curves.length(), 4);
    ASSERT_EQ(owned.length(), 4);
    // A flag of 1 marks a new curve that the caller must delete, here the two cut ends. A flag of
    // 0 marks a component still belonging to the composite, which must not be deleted.
    EXPECT_EQ(owned[0], 1);
    EXPECT_EQ(owned[1], 0);
    EXPECT_EQ(owned[2], 0);
    EXPECT_EQ(owned[3], 1);
    EXPECT_EQ(curves[1], sq->component(1));
    EXPECT_EQ(curves[0]->type(true), 64);
    DnGePoint3d s, e;
    DnGeImpInterval i;
    curves[0]->getInterval(i, s, e);
    expectPoint(s, {0.5, 0, 0});
    expectPoint(e, {1, 0, 0});
    // The last side runs down from (0, 1, 0), so its stretch from 3 to 3.25 ends at y = 0.75.
    curves[3]->getInterval(i, s, e);
    expectPoint(s, {0, 1, 0});
    expectPoint(e, {0, 0.75, 0});
    delete curves[0];
    delete curves[3];

    // The whole curve: the components themselves.
    ASSERT_TRUE(sq->explode(curves, owned, nullptr));
    // The arrays still held four entries from the previous call; a length of 4 shows that their
    // contents are replaced, not appended to.
    ASSERT_EQ(curves.length(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(curves[k], sq->component(k));
        EXPECT_EQ(owned[k], 0);
    }
    // A range that starts exactly where a component ends leaves that component out.
    const DnGeImpInterval fromJoint(1.0, 4.0);
    ASSERT_TRUE(sq->explode(curves, owned, &fromJoint));
    ASSERT_EQ(curves.length(), 3);
    EXPECT_EQ(curves[0], sq->component(1));
}

TEST(CompositeQueries, SamplesRepeatNoJointAndUseTheCompositeParameter)
{
    // The first segment is 2 long over its own [0, 1].
    CompositePtr c = chain({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}});
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    DnGeArray<DnGeVector3d> d1, d2;
    DnGeImpPointOnCurve3d scratch;
    c->getSamplePoints(0, 3, 1e-3, scratch, points, params, &d1, &d2);
    ASSERT_GE(points.length(), 3);
    ASSERT_EQ(params.length(), points.length());
    ASSERT_EQ(d1.length(), points.length());
    for (int i = 1; i < points.length(); ++i) {
        // The joint at parameter 2 ends one segment and starts the next. If both reported it, two
        // neighbouring parameters would be equal and this strict comparison would fail.
        EXPECT_LT(params[i - 1], params[i]);
        EXPECT_FALSE(points[i - 1].isEqualTo(points[i])) << i;
    }
    for (int i = 0; i < points.length(); ++i) {
        expectPoint(points[i], c->evalPoint(params[i]));
        // Over its own [0, 1] the first segment's derivative has length 2. Unit length shows that
        // derivatives are rescaled to the composite parameter, which advances by arc length.
        EXPECT_NEAR(d1[i].length(), 1.0, 1e-12) << i;
    }
    EXPECT_NEAR(params[0], 0.0, 1e-12);
    EXPECT_NEAR(params[params.length() - 1], 3.0, 1e-12);
}
