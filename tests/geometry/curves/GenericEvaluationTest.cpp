/*
 * Tests point evaluation, interval ends, exploding and offsetting as generic curves provide them.
 * The offset cases need classes that generic code reaches only through replaceable factory
 * functions, so small test doubles for the offset, arc and composite are installed there and the
 * former functions put back afterwards. An offset curve is built first; if the base is closed but
 * its offset is not, an arc joins the ends and both go into a composite. The type numbers the
 * doubles report show which path was taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GenericTestCurves.h"
#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

// A curve that remembers the parameter of its last evaluation.
class RecordingLine : public TestLine {
public:
    // The range is wide enough to hold all the finite parameters the test uses.
    RecordingLine() : TestLine(DnGePoint3d(), DnGeVector3d(1, 0, 0), -1e300, 1e300) {}
    void evaluate(int order, DnGeCurveEvalRecord& record) const override
    {
        last = record.parameter();
        TestLine::evaluate(order, record);
    }
    // Mutable because evaluate is const.
    mutable double last = 0.0;
};

// Stand-ins for the classes the offset body builds: an exact planar offset, a circular arc and
// a composite that holds its pieces through links, as the real classes do.
class StandInOffset : public GenericTestCurve {
public:
    // Only a reference to the base is kept, so the base must outlive the offset. The interval is
    // taken from the base, so equal parameters match on both curves.
    StandInOffset(const DnGeImpCurve3d& base, const DnGeVector3d& n, double d)
        : GenericTestCurve(0, 1, 0), m_base(base), m_n(n), m_d(d)
    {
        base.getExtendedInterval(m_interval, false, false);
    }
    int type(bool) const override { return 993; }
    // The doubles cannot be copied; a caller that asks for a copy gets null.
    StandInOffset* copy(const DnGeImpObject*) const override { return nullptr; }
    StandInOffset* copy() const override { return nullptr; }
    void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        DnGeImpPointOnCurve3d poc(&m_base, t);
        // Normal cross tangent points to the left of travel: with normal +z and tangent +x it is
        // +y. A positive distance therefore moves a counterclockwise curve inwards.
        const DnGeVector3d side = m_n.crossProduct(poc.deriv(1)).normal();
        p = poc.point() + side * m_d;
        d[0] = poc.deriv(1);
        d[1] = d[2] = DnGeVector3d::kZero;
    }

private:
    const DnGeImpCurve3d& m_base;
    DnGeVector3d m_n;
    double m_d;
};

class StandInArc : public GenericTestCurve {
public:
    // Both axes are brought to unit length, so r alone sets the radius, and angle 0 lies along u.
    StandInArc(const DnGePoint3d& c, const DnGeVector3d& u, const DnGeVector3d& v, double r, double a0, double a1)
        : GenericTestCurve(a0, a1, 0), m_c(c), m_u(u.normal()), m_v(v.normal()), m_r(r)
    {
    }
    int type(bool) const override { return 992; }
    StandInArc* copy(const DnGeImpObject*) const override { return nullptr; }
    StandInArc* copy() const override { return nullptr; }
    void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        p = m_c + m_u * (m_r * std::cos(t)) + m_v * (m_r * std::sin(t));
        d[0] = m_u * (-m_r * std::sin(t)) + m_v * (m_r * std::cos(t));
        d[1] = d[2] = DnGeVector3d::kZero;
    }

private:
    DnGePoint3d m_c;
    DnGeVector3d m_u, m_v;
    double m_r;
};

class StandInComposite : public GenericTestCurve {
public:
    explicit StandInComposite(const DnGeArray<DnGeImpCurve3d*>& pieces) : GenericTestCurve(0, 2, 0)
    {
        for (int i = 0; i < pieces.length(); ++i) {
            m_pieces.append(pieces[i]);
            // The pieces are linked as well as listed: the link ties them to the composite, and
            // the list lets the test look at them.
            addLink(pieces[i], kDnGeLinkCompositeCurve);
        }
    }
    int type(bool) const override { return 47; }
    StandInComposite* copy(const DnGeImpObject*) const override { return nullptr; }
    StandInComposite* copy() const override { return nullptr; }
    // Every parameter gives the origin, since the tests examine the pieces and not points on the
    // composite.
    void local(double, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        p = DnGePoint3d();
        d[0] = d[1] = d[2] = DnGeVector3d::kZero;
    }
    DnGeArray<DnGeImpCurve3d*> m_pieces;
};

DnGeImpCurve3d* makeOffset(const DnGeImpObject*, DnGeImpCurve3d& base, const DnGeVector3d& n, double d, bool)
{
    return new StandInOffset(base, n, d);
}
// The unnamed double is ignored, so the arc is always circular with radius r.
DnGeImpCurve3d* makeArc(const DnGeImpObject*, const DnGePoint3d& c, const DnGeVector3d& u, const DnGeVector3d& v,
                        double r, double, double a0, double a1)
{
    return new StandInArc(c, u, v, r, a0, a1);
}
DnGeImpCurve3d* makeComposite(const DnGeImpObject*, const DnGeArray<DnGeImpCurve3d*>& pieces, bool)
{
    return new StandInComposite(pieces);
}
// Component i of the stand-in composite runs over [10 i, 10 i + its length].
bool localToGlobal(const DnGeImpCurve3d&, double local, int index, double& global)
{
    // With index 1, a local pi / 2 becomes 10 + pi / 2. The wide spacing shows which component a
    // global parameter came from.
    global = 10.0 * index + local;
    return true;
}

// Puts the stand-ins in place for one test and the real classes back afterwards.
class StandInFactories {
public:
    // Each setter returns the function it replaces, and that is what the members store. The hook
    // for invalid ranges is set to null, so the tests run without one.
    StandInFactories()
        : m_offset(DnGeCurveFactories::setMakeOffsetCurve(makeOffset)),
          m_arc(DnGeCurveFactories::setMakeEllipArc(makeArc)),
          m_composite(DnGeCurveFactories::setMakeCompositeCurve(makeComposite)),
          m_map(DnGeCurveFactories::setCompositeLocalToGlobal(localToGlobal)),
          m_ranges(DnGeCurveFactories::setOffsetInvalidRanges(nullptr))
    {
    }
    // The factories are shared by the whole process. Restoring them in the destructor also covers
    // a test that leaves early through a failed ASSERT.
    ~StandInFactories()
    {
        DnGeCurveFactories::setMakeOffsetCurve(m_offset);
        DnGeCurveFactories::setMakeEllipArc(m_arc);
        DnGeCurveFactories::setMakeCompositeCurve(m_composite);
        DnGeCurveFactories::setCompositeLocalToGlobal(m_map);
        DnGeCurveFactories::setOffsetInvalidRanges(m_ranges);
    }

private:
    DnGeCurveFactories::MakeOffsetCurveFn m_offset;
    DnGeCurveFactories::MakeEllipArcFn m_arc;
    DnGeCurveFactories::MakeCompositeCurveFn m_composite;
    DnGeCurveFactories::CompositeLocalToGlobalFn m_map;
    DnGeCurveFactories::OffsetInvalidRangesFn m_ranges;
};

// The corners run counterclockwise seen from +z, so the inside is on the left of travel.
TestPolygon unitSquare() { return TestPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}); }

} // namespace

TEST(GenericEvaluation, EvalPointFillsExactlyTheAskedDerivatives)
{
    TestEllipse ellipse(2.0, 1.0);
    DnGeArray<DnGeVector3d> derivs;
    // The array starts with a junk entry to show that evalPoint replaces the contents rather than
    // appending to them.
    derivs.append(DnGeVector3d(9, 9, 9));
    DnGePoint3d p = ellipse.evalPoint(0.5, 2, derivs);
    ASSERT_EQ(derivs.length(), 2);
    EXPECT_NEAR(p.x, 2.0 * std::cos(0.5), 1e-15);
    EXPECT_NEAR(derivs[0].y, std::cos(0.5), 1e-15);
    // The array starts at the first derivative, so index 1 holds the second: -2 cos(0.5) in x.
    EXPECT_NEAR(derivs[1].x, -2.0 * std::cos(0.5), 1e-15);
    p = ellipse.evalPoint(0.5, 0, derivs);
    EXPECT_EQ(derivs.length(), 0);
    EXPECT_NEAR(ellipse.evalPoint(1.0).y, std::sin(1.0), 1e-15);
}

TEST(GenericEvaluation, PointsJustBeforeAndAfterAreTheNeighbouringDoubles)
{
    RecordingLine line;
    DnGeArray<DnGeVector3d> derivs;
    // The step must follow the size of the parameter: near 1e6 neighbouring doubles are about
    // 1e-10 apart, while from 0 the next one is the smallest subnormal.
    const double params[] = {1e6, 1.0, -3.5, 1e-300, 0.0};
    for (double t : params) {
        line.evalPointBefore(t, 1, derivs);
        EXPECT_EQ(line.last, std::nextafter(t, -INFINITY)) << t;
        EXPECT_LT(line.last, t);
        line.evalPointAfter(t, 1, derivs);
        EXPECT_EQ(line.last, std::nextafter(t, INFINITY)) << t;
        EXPECT_GT(line.last, t);
    }
    // Infinite parameters end at once.
    line.evalPointBefore(INFINITY, 0, derivs);
    EXPECT_EQ(line.last, std::numeric_limits<double>::max());
}

TEST(GenericEvaluation, IntervalEndsOfBoundedAndHalfBoundedCurves)
{
    TestEllipse arc(2.0, 1.0, 0.0, M_PI / 2.0);
    DnGeImpInterval i;
    DnGePoint3d s, e;
    arc.getInterval(i, s, e);
    EXPECT_TRUE(s.isEqualTo(DnGePoint3d(2, 0, 0)));
    EXPECT_TRUE(e.isEqualTo(DnGePoint3d(0, 1, 0)));

    TestEllipse ray(2.0, 1.0);
    ray.setInterval(DnGeImpInterval().set(true, 0.0), false);
    // Recognisable values show which of the two points getInterval writes.
    DnGePoint3d start(7, 7, 7), end(8, 8, 8);
    ray.getInterval(i, start, end);
    EXPECT_TRUE(start.isEqualTo(DnGePoint3d(2, 0, 0)));
    // With no upper bound the end point receives the start point, so a caller must ask hasEndPoint
    // whether there really is an end.
    EXPECT_TRUE(end.isEqualTo(start));
    EXPECT_TRUE(DnGeImpCurve3d::hasStartPoint(ray, start));
    EXPECT_FALSE(DnGeImpCurve3d::hasEndPoint(ray, end));

    ray.setInterval(DnGeImpInterval(), false);
    start.set(7, 7, 7);
    end.set(8, 8, 8);
    ray.getInterval(i, start, end);
    // Without any bound neither point is written, and the values set just before survive.
    EXPECT_EQ(start.x, 7.0);
    EXPECT_EQ(end.x, 8.0);
}

TEST(GenericEvaluation, ExplodeOfAPlainCurveIsEmpty)
{
    TestEllipse ellipse(2.0, 1.0);
    DnGeArray<DnGeImpCurve3d*> curves;
    DnGeArray<int> flags;
    curves.append(nullptr);
    flags.append(1);
    EXPECT_FALSE(ellipse.explode(curves, flags, nullptr));
    // Both arrays are emptied even though the call answers false.
    EXPECT_EQ(curves.length(), 0);
    EXPECT_EQ(flags.length(), 0);
}

TEST(GenericEvaluation, OffsetOfAnOpenCurveIsThePlainOffsetCurve)
{
    StandInFactories standIns;
    TestEllipse arc(1.0, 1.0, 0.0, M_PI);
    DnGeImpCurve3d* off = arc.offset(0.5, DnGeVector3d(0, 0, 1), nullptr, nullptr, 0, gDnGeDefaultTol);
    ASSERT_NE(off, nullptr);
    // The half circle has ends that never met, so the offset comes back on its own, type 993, and
    // not inside a composite, type 47.
    EXPECT_EQ(off->type(false), 993);
    EXPECT_EQ(off->storedCode(), 64);
    delete off;
}

TEST(GenericEvaluation, OffsetOfAClosedCurveThatStaysClosedIsTheOffsetItself)
{
    StandInFactories standIns;
    TestEllipse circle(1.0, 1.0);
    // The left of a counterclockwise circle is its inside, so the radius shrinks to 0.75. The ends
    // still meet and no arc is needed.
    DnGeImpCurve3d* off = circle.offset(0.25, DnGeVector3d(0, 0, 1), nullptr, nullptr, 0, gDnGeDefaultTol);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->type(false), 993);
    delete off;
}

TEST(GenericEvaluation, OffsetOfAClosedPolygonIsClosedByAnArc)
{
    StandInFactories standIns;
    TestPolygon square = unitSquare();
    // Inward (+0.5 to the left of a counterclockwise square) and outward.
    for (double d : {0.25, -0.5}) {
        // Declared inside the loop so that ranges from the first distance cannot be counted for
        // the second.
        DnGeArray<double> a, b;
        DnGeImpCurve3d* result = square.offset(d, DnGeVector3d(0, 0, 1), &a, &b, 0, gDnGeDefaultTol);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->type(false), 47);
        // The cast relies on the type check just above: 47 is reported by StandInComposite.
        auto* composite = static_cast<StandInComposite*>(result);
        ASSERT_EQ(composite->m_pieces.length(), 2);
        const DnGeImpCurve3d* off = composite->m_pieces[0];
        const auto* arc = static_cast<const GenericTestCurve*>(composite->m_pieces[1]);
        EXPECT_EQ(arc->storedCode(), 11);
        DnGeImpInterval arcRange, offRange;
        arc->getExtendedInterval(arcRange, false, false);
        off->getExtendedInterval(offRange, false, false);
        // At the corner (0, 0) the last edge runs down and the first runs right. For 0.25 the
        // offset ends at (0.25, 0) and starts at (0, 0.25), so the arc about the corner spans a
        // quarter turn.
        EXPECT_NEAR(arcRange.upperBound(), M_PI / 2.0, 1e-12);
        // The arc runs from the offset's end back to its start.
        EXPECT_LT(arc->at(arcRange.lowerBound()).distanceTo(off->evalPoint(offRange.upperBound())), 1e-9);
        EXPECT_LT(arc->at(arcRange.upperBound()).distanceTo(off->evalPoint(offRange.lowerBound())), 1e-9);
        // Only an inward joint runs backwards.
        EXPECT_EQ(a.length(), d > 0 ? 1 : 0);
        if (d > 0) {
            // The backward range is given in the composite's parameters. The arc is component 1,
            // so its local range of 0 to pi / 2 becomes 10 to 10 + pi / 2.
            EXPECT_EQ(a[0], 10.0);
            EXPECT_NEAR(b[0], 10.0 + M_PI / 2.0, 1e-12);
        }
        delete result;
    }
}

TEST(GenericEvaluation, OffsetWithoutTheOffsetClassAnswersNull)
{
    StandInFactories standIns;
    // Clears the function installed one line earlier. The guard saved the former one before that,
    // so its destructor still restores the right function.
    DnGeCurveFactories::setMakeOffsetCurve(nullptr);
    TestEllipse circle(1.0, 1.0);
    EXPECT_EQ(circle.offset(0.25, DnGeVector3d(0, 0, 1), nullptr, nullptr, 0, gDnGeDefaultTol), nullptr);
}
