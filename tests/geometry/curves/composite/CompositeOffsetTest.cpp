#include <gtest/gtest.h>

#include <cmath>

#include "geometry/curves/composite/CompositeTestSupport.h"
#include "geometry/curves/polyline/DnGeImpPolyline3d.h"
#include "geometry/kernel/DnGeEntityId.h"

using namespace composite_test;

namespace {

const DnGeVector3d kZ(0, 0, 1);

void expectPoint(const DnGePoint3d& p, const DnGePoint3d& q, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
    EXPECT_NEAR(p.z, q.z, tol);
}

CompositePtr ell() { return chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}); }

CompositePtr offsetOf(const DnGeImpCurve3d& c, double d, int joinKind)
{
    DnGeImpCurve3d* off = c.offset(d, kZ, nullptr, nullptr, joinKind, gDnGeDefaultTol);
    if (off == nullptr || !off->isKindOf(47, false)) {
        delete off;
        return nullptr;
    }
    return CompositePtr(static_cast<DnGeImpCompositeCurve3d*>(off));
}

DnGePoint3d startOf(const DnGeImpCurve3d& c)
{
    DnGeImpInterval i;
    DnGePoint3d s, e;
    c.getInterval(i, s, e);
    return s;
}

DnGePoint3d endOf(const DnGeImpCurve3d& c)
{
    DnGeImpInterval i;
    DnGePoint3d s, e;
    c.getInterval(i, s, e);
    return e;
}

} // namespace

TEST(CompositeOffset, OuterCornerOfAnEllByEachJoinKind)
{
    CompositePtr base = ell();
    // Round: a quarter arc around the corner between the two offset sides.
    CompositePtr round = offsetOf(*base, -0.5, 0);
    ASSERT_NE(round, nullptr);
    ASSERT_EQ(round->numComponents(), 3);
    EXPECT_TRUE(round->component(1)->isKindOf(DnGeEntityId::kEllipArc3d, false));
    expectPoint(startOf(*round->component(1)), {1, -0.5, 0});
    expectPoint(endOf(*round->component(1)), {1.5, 0, 0});
    expectPoint(round->component(1)->evalPoint(M_PI / 4), {1 + 0.5 * std::sqrt(0.5), -0.5 * std::sqrt(0.5), 0});
    DnGeArray<DnGeImpCurve3d*> arcs;
    round->invalidArcs(arcs);
    EXPECT_EQ(arcs.length(), 0);
    EXPECT_NEAR(round->length(round->interval().lowerBound(), round->interval().upperBound(), 1e-10), 2 + M_PI / 4,
                1e-9);
    EXPECT_EQ(round->exactOffsetBaseCurve(), base.get());

    // Extended: the sides meet at their intersection.
    CompositePtr sharp = offsetOf(*base, -0.5, 2);
    ASSERT_NE(sharp, nullptr);
    ASSERT_EQ(sharp->numComponents(), 2);
    expectPoint(endOf(*sharp->component(0)), {1.5, -0.5, 0});
    expectPoint(startOf(*sharp->component(1)), {1.5, -0.5, 0});
    expectPoint(startOf(*sharp), {0, -0.5, 0});
    expectPoint(endOf(*sharp), {1.5, 1, 0});

    // Chamfer: a segment tangent to the rounding circle where the bisector crosses it.
    CompositePtr cut = offsetOf(*base, -0.5, 1);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(cut->numComponents(), 3);
    const DnGeImpCurve3d& chamfer = *cut->component(1);
    EXPECT_TRUE(chamfer.isKindOf(DnGeEntityId::kLinearEnt3d, false));
    const double k = 0.5 * (std::sqrt(2.0) - 1.0); // where the tangent meets each side
    expectPoint(startOf(chamfer), {1 + k, -0.5, 0});
    expectPoint(endOf(chamfer), {1.5, -k, 0});
    expectPoint(endOf(*cut->component(0)), {1 + k, -0.5, 0});
    expectPoint(startOf(*cut->component(2)), {1.5, -k, 0});
    const DnGePoint3d touch = chamfer.closestPointTo(DnGePoint3d(1, 0, 0), gDnGeDefaultTol);
    expectPoint(touch, {1 + 0.5 * std::sqrt(0.5), -0.5 * std::sqrt(0.5), 0});
}

TEST(CompositeOffset, InnerCornerGetsAnInvalidArc)
{
    CompositePtr base = ell();
    CompositePtr inner = offsetOf(*base, 0.5, 0);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->numComponents(), 3);
    const DnGeImpCurve3d& arc = *inner->component(1);
    expectPoint(startOf(arc), {1, 0.5, 0});
    expectPoint(endOf(arc), {0.5, 0, 0});
    // Bulging into the corner: its middle lies on the corner's side of the chord.
    const DnGePoint3d mid = arc.evalPoint(M_PI / 4);
    expectPoint(mid, {1 - 0.5 * std::sqrt(0.5), 0.5 * std::sqrt(0.5), 0});
    DnGeArray<DnGeImpCurve3d*> arcs;
    inner->invalidArcs(arcs);
    ASSERT_EQ(arcs.length(), 1);
    EXPECT_EQ(arcs[0], inner->component(1));
}

TEST(CompositeOffset, SquareOffsetOutwardsIsRoundedAtEveryCorner)
{
    CompositePtr sq = unitSquare();
    // Counterclockwise: the right-hand side (negative distance about +z) is the outside.
    CompositePtr out = offsetOf(*sq, -0.5, 0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->numComponents(), 8);
    const double lo = out->interval().lowerBound();
    const double hi = out->interval().upperBound();
    EXPECT_NEAR(out->length(lo, hi, 1e-10), 4 + M_PI, 1e-9);
    EXPECT_NEAR(hi - lo, 4 + M_PI, 1e-9);
    EXPECT_TRUE(out->isClosed(gDnGeDefaultTol));
    double area = 0.0;
    ASSERT_TRUE(out->area(lo, hi, area, gDnGeDefaultTol));
    EXPECT_NEAR(std::fabs(area), 3 + M_PI / 4, 1e-9);
    // The last arc closes the corner between the last side and the first.
    expectPoint(startOf(*out->component(7)), {-0.5, 0, 0});
    expectPoint(endOf(*out->component(7)), {0, -0.5, 0});
}

TEST(CompositeOffset, PolylineOffsetsThroughItsSegments)
{
    DnGeArray<DnGePoint3d> vertices;
    vertices.append({0, 0, 0});
    vertices.append({1, 0, 0});
    vertices.append({1, 0, 0}); // a repeated vertex adds no corner
    vertices.append({1, 1, 0});
    DnGeImpPolyline3d poly(vertices);
    for (int kind : {0, 1, 2}) {
        DnGeImpCurve3d* off = poly.offset(-0.5, kZ, nullptr, nullptr, kind, gDnGeDefaultTol);
        ASSERT_NE(off, nullptr) << kind;
        CurvePtr owner(off);
        expectPoint(startOf(*off), {0, -0.5, 0});
        expectPoint(endOf(*off), {1.5, 1, 0});
        // Every kind leaves the sides at distance 0.5 from the polyline.
        DnGeImpInterval i;
        off->getExtendedInterval(i, false, false);
        const DnGePoint3d p = off->evalPoint(i.lowerBound() + 0.25);
        expectPoint(p, {0.25, -0.5, 0});
    }
    CurvePtr sharp(poly.offset(-0.5, kZ, nullptr, nullptr, 2, gDnGeDefaultTol));
    ASSERT_TRUE(sharp->isKindOf(47, false));
    auto* c = static_cast<DnGeImpCompositeCurve3d*>(sharp.get());
    ASSERT_EQ(c->numComponents(), 2);
    expectPoint(endOf(*c->component(0)), {1.5, -0.5, 0});

    DnGeArray<DnGeImpCurve3d*> pieces;
    DnGeArray<int> owned;
    ASSERT_TRUE(poly.explode(pieces, owned, nullptr));
    ASSERT_EQ(pieces.length(), 2);
    for (int i = 0; i < pieces.length(); ++i) {
        EXPECT_EQ(owned[i], 1);
        delete pieces[i];
    }
}

TEST(CompositeOffset, BackwardRangesUseTheResultsComponents)
{
    // A circle offset past its centre runs backwards over its whole length; its range must be
    // reported on the arc's own stretch of the result.
    CompositePtr c = compositeOf({segment({-3, 1, 0}, {0, 1, 0}), circularArc({0, 0, 0}, 1.0, M_PI / 2, M_PI),
                                  segment({-1, 0, 0}, {-1, -3, 0})});
    DnGeArray<double> starts, ends;
    DnGeImpCurve3d* off = c->offset(1.5, kZ, &starts, &ends, 0, gDnGeDefaultTol);
    ASSERT_NE(off, nullptr);
    CurvePtr owner(off);
    ASSERT_TRUE(off->isKindOf(47, false));
    auto* r = static_cast<DnGeImpCompositeCurve3d*>(off);
    ASSERT_EQ(starts.length(), 1);
    ASSERT_EQ(ends.length(), 1);
    // The range covers exactly the component that is the flipped arc.
    int arcIndex = -1;
    for (int i = 0; i < r->numComponents(); ++i) {
        if (r->component(i)->isKindOf(DnGeEntityId::kEllipArc3d, false)) {
            DnGeArray<DnGeImpCurve3d*> invalid;
            r->invalidArcs(invalid);
            if (!invalid.contains(const_cast<DnGeImpCurve3d*>(r->component(i))))
                arcIndex = i;
        }
    }
    ASSERT_GE(arcIndex, 0);
    const double a = std::min(starts[0], ends[0]);
    const double b = std::max(starts[0], ends[0]);
    EXPECT_NEAR(a, r->breakpoints()[arcIndex], 1e-9);
    EXPECT_NEAR(b, r->breakpoints()[arcIndex + 1], 1e-9);
}

TEST(CompositeOffset, ComponentsThatCollapseToPointsAreSkipped)
{
    // A half circle of radius 1 offset by 1 towards its centre collapses to the centre.
    CompositePtr halves = compositeOf({circularArc({0, 0, 0}, 1.0, 0.0, M_PI)});
    DnGeImpCurve3d* off = halves->offset(1.0, kZ, nullptr, nullptr, 0, gDnGeDefaultTol);
    ASSERT_NE(off, nullptr);
    CurvePtr owner(off);
    // Every component collapsed: the answer is a curve that is a point.
    int code = 0;
    EXPECT_TRUE(off->isDegenerate(code, gDnGeDefaultTol));
    EXPECT_EQ(code, 5);

    // Between two segments, the collapsed arc takes no part; the corners on either side of it
    // have one piece each and are rounded.
    CompositePtr mixed = compositeOf(
        {segment({3, 0, 0}, {1, 0, 0}), circularArc({0, 0, 0}, 1.0, 0.0, M_PI), segment({-1, 0, 0}, {-1, -2, 0})});
    CompositePtr r = offsetOf(*mixed, 1.0, 0);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < r->numComponents(); ++i) {
        int c = 0;
        EXPECT_FALSE(r->component(i)->isDegenerate(c, gDnGeDefaultTol) && c == 5) << i;
    }
    expectPoint(startOf(*r), {3, -1, 0});
    expectPoint(endOf(*r), {0, -2, 0});
}
