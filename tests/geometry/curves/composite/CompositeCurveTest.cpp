/*
 * Curves joined end to end are evaluated as one, and the tests check how the common parameter maps
 * to the pieces. With several components it measures arc length: breakpoints hold the running sum
 * of lengths, and a lookup turns a global value into a component index, a local parameter and the
 * rate between them. A single component keeps its own parameter instead. The remaining cases cover
 * dropped points, reversal, copying, scaling, nesting and the ownership of components shared
 * through reference counts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/composite/CompositeTestSupport.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeMatrix3d.h"

using namespace composite_test;

namespace {

// The default of 1e-12 suits lines and closed formulas. Values that depend on computed lengths are
// given a looser tolerance.
void expectPoint(const DnGePoint3d& p, const DnGePoint3d& q, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
    EXPECT_NEAR(p.z, q.z, tol);
}

void expectVector(const DnGeVector3d& p, const DnGeVector3d& q, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
    EXPECT_NEAR(p.z, q.z, tol);
}

} // namespace

TEST(CompositeCurve, BreakpointsAreTheComponentLengthsAndMapToComponents)
{
    CompositePtr c = chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    ASSERT_EQ(c->numComponents(), 2);
    ASSERT_EQ(c->breakpoints().length(), 3);
    EXPECT_NEAR(c->breakpoints()[0], 0.0, 0);
    EXPECT_NEAR(c->breakpoints()[1], 1.0, 1e-12);
    EXPECT_NEAR(c->breakpoints()[2], 2.0, 1e-12);
    EXPECT_NEAR(c->interval().lowerBound(), 0.0, 0);
    EXPECT_NEAR(c->interval().upperBound(), 2.0, 1e-12);
    EXPECT_EQ(c->type(false), 47);

    struct Case {
        double t;
        int index;
        double local;
        DnGePoint3d point;
    };
    // The breakpoints are 0, 1, 2. So 1.5 is 0.5 into component 1, and the joint 1.0 resolves to
    // component 0 at its end. Nothing is clamped: -0.5 continues the first segment backwards to
    // (-0.5, 0, 0).
    const Case cases[] = {
        {1.5, 1, 0.5, {1, 0.5, 0}},    {1.0, 0, 1.0, {1, 0, 0}},   // a joint belongs to the component ending there
        {0.0, 0, 0.0, {0, 0, 0}},      {2.5, 1, 1.5, {1, 1.5, 0}}, // beyond the end: the last component extrapolates
        {-0.5, 0, -0.5, {-0.5, 0, 0}},
    };
    for (const Case& k : cases) {
        // Starting at -1, which is no valid index, shows whether the lookup really wrote its
        // output.
        int index = -1;
        double scale = 0.0;
        EXPECT_NEAR(c->globalToLocal(k.t, index, scale), k.local, 1e-12) << k.t;
        EXPECT_EQ(index, k.index) << k.t;
        EXPECT_NEAR(scale, 1.0, 1e-12);
        expectPoint(c->evalPoint(k.t), k.point);
        // The inverse mapping also holds outside the components: local 1.5 in component 1 gives 1
        // + 1.5 = 2.5.
        EXPECT_NEAR(c->localToGlobal(k.local, k.index), k.t, 1e-12);
    }
}

TEST(CompositeCurve, SingleComponentKeepsItsOwnParameter)
{
    CompositePtr c = compositeOf({circularArc({0, 0, 0}, 2.0, 0.0, M_PI)});
    ASSERT_EQ(c->numComponents(), 1);
    EXPECT_NEAR(c->breakpoints()[0], 0.0, 1e-15);
    // The half circle of radius 2 is 2 pi long, but the breakpoint is its own end angle pi. The
    // derivatives below therefore have length 2 and are not scaled.
    EXPECT_NEAR(c->breakpoints()[1], M_PI, 1e-15);
    DnGeArray<DnGeVector3d> d;
    const DnGePoint3d p = c->evalPoint(M_PI / 3, 2, d);
    expectPoint(p, {2 * std::cos(M_PI / 3), 2 * std::sin(M_PI / 3), 0});
    ASSERT_EQ(d.length(), 2);
    expectVector(d[0], {-2 * std::sin(M_PI / 3), 2 * std::cos(M_PI / 3), 0});
    expectVector(d[1], {-2 * std::cos(M_PI / 3), -2 * std::sin(M_PI / 3), 0});
}

TEST(CompositeCurve, DerivativesFollowTheParameterScale)
{
    // An arc of radius 2 over [0, 1] is 2 long: its stretch of the composite is twice its own.
    CompositePtr c = compositeOf(
        {circularArc({0, 0, 0}, 2.0, 0.0, 1.0), segment({2 * std::cos(1.0), 2 * std::sin(1.0), 0}, {0, 3, 0})});
    EXPECT_NEAR(c->breakpoints()[1], 2.0, 1e-9);
    DnGeArray<DnGeVector3d> d;
    c->evalPoint(1.0, 2, d);
    ASSERT_EQ(d.length(), 2);
    // The arc at its own parameter 0.5 (about 1/2 through the stretch).
    int index = 0;
    double scale = 0.0;
    const double u = c->globalToLocal(1.0, index, scale);
    // The rate is local over global: a range of 1 is spread over a length of 2, so global 1.0 is
    // local 0.5.
    EXPECT_NEAR(scale, 0.5, 1e-9);
    // By the chain rule the first derivative is multiplied by the rate 0.5 and the second by its
    // square 0.25. The rate is constant within a component, so no further term appears.
    expectVector(d[0], DnGeVector3d(-2 * std::sin(u), 2 * std::cos(u), 0) * 0.5, 1e-9);
    expectVector(d[1], DnGeVector3d(-2 * std::cos(u), -2 * std::sin(u), 0) * 0.25, 1e-9);

    // The record path (point on curve) answers the same, also under a transform.
    DnGeImpPointOnCurve3d poc(c.get(), 1.0);
    expectVector(poc.deriv(1), d[0], 1e-12);
    expectVector(poc.deriv(2), d[1], 1e-12);
    const DnGeMatrix3d shift = DnGeMatrix3d::translation({0, 0, 5});
    poc.transformBy(shift);
    expectPoint(poc.point(), c->evalPoint(1.0) + DnGeVector3d(0, 0, 5));
    // 3.0 is past the breakpoint at 2, so the record has to switch from the arc to the segment and
    // still apply the transform it was given before.
    poc.setParameter(3.0);
    expectPoint(poc.point(), c->evalPoint(3.0) + DnGeVector3d(0, 0, 5));
}

TEST(CompositeCurve, PointsAreDroppedAndOnlyPointsBecomeAUnitSegment)
{
    CompositePtr c =
        compositeOf({segment({0, 0, 0}, {0, 0, 0}), segment({0, 0, 0}, {2, 0, 0}), segment({2, 0, 0}, {2, 0, 0})});
    // The zero-length segments at both ends have no length to cover and would give two equal
    // breakpoints, so only the middle one stays.
    EXPECT_EQ(c->numComponents(), 1);

    // With nothing but points, the first one becomes a segment of length 1 along X, from (3, 4, 5)
    // to (4, 4, 5). The second point leaves no trace.
    CompositePtr points = compositeOf({segment({3, 4, 5}, {3, 4, 5}), segment({7, 7, 7}, {7, 7, 7})});
    ASSERT_EQ(points->numComponents(), 1);
    EXPECT_NEAR(points->breakpoints()[0], 0.0, 0);
    EXPECT_NEAR(points->breakpoints()[1], 1.0, 0);
    expectPoint(points->evalPoint(0.0), {3, 4, 5});
    expectPoint(points->evalPoint(1.0), {4, 4, 5});

    DnGeArray<DnGeImpCurve3d*> none;
    // An empty list is accepted. Evaluation then has no component to ask and returns the origin.
    DnGeImpCompositeCurve3d empty(none, false);
    EXPECT_EQ(empty.numComponents(), 0);
    DnGeArray<DnGeVector3d> d;
    expectPoint(empty.evalPoint(0.5, 1, d), DnGePoint3d::kOrigin);
}

TEST(CompositeCurve, ReverseParamMirrorsTheBreakpoints)
{
    CompositePtr c = chain({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
    // Both points are taken before the call because the curve is reversed in place.
    const DnGePoint3d start = c->evalPoint(0.0);
    const DnGePoint3d mid = c->evalPoint(0.5);
    c->reverseParam();
    ASSERT_EQ(c->breakpoints().length(), 3);
    EXPECT_NEAR(c->breakpoints()[0], 0.0, 1e-12);
    // Each breakpoint b becomes 3 - b in reverse order: 0, 1, 3 turns into 0, 2, 3. The point that
    // was at 0.5 is found at 2.5.
    EXPECT_NEAR(c->breakpoints()[1], 2.0, 1e-12);
    EXPECT_NEAR(c->breakpoints()[2], 3.0, 1e-12);
    expectPoint(c->evalPoint(3.0), start);
    expectPoint(c->evalPoint(2.5), mid);
    expectPoint(c->evalPoint(0.0), {1, 2, 0});
    EXPECT_NEAR(c->interval().upperBound(), 3.0, 1e-12);
}

TEST(CompositeCurve, CopiesAreEqualAndOwnTheirComponents)
{
    CompositePtr c = chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    CompositePtr d(c->copy());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isEqualTo(*c, gDnGeDefaultTol));
    // Different component addresses show a deep copy; with shared components the translation below
    // would move the original too.
    EXPECT_NE(d->component(0), c->component(0));
    d->transformBy(DnGeMatrix3d::translation({0, 0, 1}));
    EXPECT_FALSE(d->isEqualTo(*c, gDnGeDefaultTol));
    // Destroying the original first means that the evaluation after it would touch freed memory if
    // the copy still leaned on it.
    c.reset(); // the copy's components are its own
    expectPoint(d->evalPoint(1.5), {1, 0.5, 1});
}

TEST(CompositeCurve, ScalingKeepsTheParameterArcLength)
{
    CompositePtr c = chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    DnGeImpInterval part(0.5, 1.5);
    c->setInterval(part, false);
    // Doubling the size doubles the lengths, so the breakpoints 0, 1, 2 become 0, 2, 4. The
    // interval [0.5, 1.5] has to grow to [1, 3] with them, or it would cover another piece.
    c->transformBy(DnGeMatrix3d::scaling(2.0));
    EXPECT_NEAR(c->breakpoints()[1], 2.0, 1e-12);
    EXPECT_NEAR(c->breakpoints()[2], 4.0, 1e-12);
    // The interval still covers the same piece of the curve.
    EXPECT_NEAR(c->interval().lowerBound(), 1.0, 1e-12);
    EXPECT_NEAR(c->interval().upperBound(), 3.0, 1e-12);
    expectPoint(c->evalPoint(3.0), {2, 1, 0});
}

TEST(CompositeCurve, FactoriesMakeCompositesAndMapTheirParameters)
{
    DnGeArray<DnGeImpCurve3d*> list;
    list.append(segment({0, 0, 0}, {3, 0, 0}));
    list.append(segment({3, 0, 0}, {3, 4, 0}));
    DnGeImpCurve3d* made = DnGeCurveFactories::makeCompositeCurve(nullptr, list, false);
    ASSERT_NE(made, nullptr);
    // This gives up the list's own references. The composite holds its own, which is why list[0]
    // can still be used in the last check.
    for (int i = 0; i < list.length(); ++i)
        list[i]->release();
    CurvePtr owner(made);
    double g = 0.0;
    EXPECT_TRUE(DnGeCurveFactories::compositeLocalToGlobal(*made, 0.5, 1, g));
    // Component 1 is 4 long over a local range of [0, 1] and starts at 3, so local 0.5 is 3 + 0.5
    // * 4 = 5.
    EXPECT_NEAR(g, 5.0, 1e-12);
    // There are two components, so index 2 is out of range. The last call fails because a segment
    // is not a composite.
    EXPECT_FALSE(DnGeCurveFactories::compositeLocalToGlobal(*made, 0.5, 2, g));
    EXPECT_FALSE(DnGeCurveFactories::compositeLocalToGlobal(*list[0], 0.5, 0, g));
}

TEST(CompositeCurve, NestedCompositesAreTakenApartWhenExploding)
{
    CompositePtr inner = chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    DnGeArray<DnGeImpCurve3d*> list;
    list.append(inner.get());
    list.append(segment({1, 1, 0}, {0, 1, 0}));
    // With true, the inner composite is replaced by its two segments, which gives three components
    // with the added one.
    DnGeImpCompositeCurve3d outer(list, true);
    list[1]->release();
    EXPECT_EQ(outer.numComponents(), 3);
    inner.reset(); // the outer composite's links keep the pieces
    // The breakpoints are 0, 1, 2, 3, so 2.5 is halfway along the last segment from (1, 1, 0) to
    // (0, 1, 0).
    expectPoint(outer.evalPoint(2.5), {0.5, 1, 0});
}

TEST(CompositeCurve, BreakpointsOfCurvedComponentsAreTheirLengths)
{
    // The breakpoints take the lengths at the loose tolerance 0.1; the quadrature still
    // refines past its first estimate (alone it is 1.6e-4 long here), so they come out close
    // to the true lengths.
    auto* e = new DnGeImpEllipArc3d(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), 2.0, 1.0);
    // The full ellipse closes at (2, 0, 0), where the segment begins, so the two pieces join.
    CompositePtr c = compositeOf({e, segment({2, 0, 0}, {3, 0, 0})});
    ASSERT_EQ(c->numComponents(), 2);
    const double ellipseLength = 9.688448220547676;
    EXPECT_NEAR(c->breakpoints()[1], ellipseLength, 1e-4 * ellipseLength);
    // The segment adds exactly 1, so the error here is the one carried over from the ellipse's
    // length.
    EXPECT_NEAR(c->breakpoints()[2], ellipseLength + 1.0, 1e-4 * ellipseLength);
    CompositePtr arc = compositeOf(
        {circularArc({0, 0, 0}, 3.0, 0.0, 2.0), segment({3 * std::cos(2.0), 3 * std::sin(2.0), 0}, {0, 0, 0})});
    // A circular arc's length is radius times angle, 3 * 2 = 6, so a much tighter tolerance holds
    // than for the ellipse.
    EXPECT_NEAR(arc->breakpoints()[1], 6.0, 1e-9);
}
