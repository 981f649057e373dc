// The polyline's operations that go through a composite curve of its segments, run against a
// stand-in composite registered with the curve factories: one component per unit of its
// parameter (component c covers [c, c + 1]), so its parameters differ from the polyline's.

#include <gtest/gtest.h>

#include <initializer_list>

#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/polyline/DnGeImpPolyline3d.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

// Only construction, intersection and explode do real work here; the other overrides give fixed
// answers so that the class can be instantiated. The pointer array is copied, and each curve is
// also linked to the composite.
class StandInComposite : public DnGeImpCurve3d {
public:
    explicit StandInComposite(const DnGeArray<DnGeImpCurve3d*>& curves) : m_curves(curves)
    {
        for (int i = 0; i < m_curves.length(); ++i)
            addLink(m_curves[i], kDnGeLinkCompositeCurve);
        // Raised here and lowered in the destructor, so a nonzero count at teardown means the
        // polyline left a composite undeleted.
        ++alive;
    }
    ~StandInComposite() override { --alive; }
    int type(bool) const override { return 47; }
    StandInComposite* copy(const DnGeImpObject*) const override { return nullptr; }
    StandInComposite* copy() const override { return nullptr; }
    bool isEqualTo(const DnGeImpEntity3d& o, const DnGeTol&) const override { return &o == this; }
    void transformBy(const DnGeMatrix3d&) override {}
    void getExtendedInterval(DnGeImpInterval& i, bool, bool) const override { i.set(0.0, m_curves.length()); }
    void resetInterval() override {}
    void setInterval(const DnGeImpInterval&, bool) override {}
    void reverseParam() override {}
    bool isPeriodic(double&, bool) const override { return false; }
    bool isDegenerate(DnGeImpEntity3d*& e, const DnGeTol&) const override
    {
        e = nullptr;
        return false;
    }
    bool isDegenerate(int&, const DnGeTol&) const override { return false; }
    void getSplitCurves(double, DnGeImpCurve3d*& a, DnGeImpCurve3d*& b) const override { a = b = nullptr; }
    void evaluate(int, DnGeCurveEvalRecord&) const override {}
    // Intersects the segments one at a time and adds the component index to each segment's own
    // parameter. A hit a quarter of the way along component 0 is recorded at 0.25, and one a third
    // of the way along component 2 at 2.333, which the polyline then has to turn into its own
    // knots' scale.
    bool intersectWith(const DnGeImpCurve3d& other, const DnGeVector3d& n, DnGeCurveCurveIntResults& results,
                       const DnGeTol& tol) const override
    {
        for (int c = 0; c < m_curves.length(); ++c) {
            DnGeCurveCurveIntResults local;
            // The local list must have the same swap state as the caller's, or the parameter pairs
            // read from one and appended to the other could change order.
            if (local.isSwapped() != results.isSwapped())
                local.toggleSwapped();
            m_curves[c]->intersectWith(other, n, local, tol);
            for (int i = 0; i < local.numIntersections(); ++i) {
                double s = 0.0;
                double u = 0.0;
                local.getParams(i, s, u);
                results.appendIntersection(local.pointAt(i), c + s, u, 4, 8, 1e-10);
            }
        }
        // Tells whether the list holds anything at all, so hits that were there before the call
        // count too.
        return results.numIntersections() > 0;
    }
    // Hands out the stored pointers themselves, not copies, with a 0 flag for each. The polyline's
    // explode is expected to report 1 instead.
    bool explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& flags, const DnGeImpInterval*) const override
    {
        curves = m_curves;
        flags.setLogicalLength(0);
        for (int i = 0; i < m_curves.length(); ++i)
            flags.append(0);
        return true;
    }

    static DnGeImpCurve3d* make(const DnGeImpObject*, const DnGeArray<DnGeImpCurve3d*>& curves, bool)
    {
        return new StandInComposite(curves);
    }
    // Component 2 with local parameter 0.5 becomes 2.5, the same rule that intersectWith applies
    // to its hits.
    static bool localToGlobal(const DnGeImpCurve3d&, double local, int index, double& global)
    {
        global = index + local;
        return true;
    }
    static int alive;

private:
    DnGeArray<DnGeImpCurve3d*> m_curves;
};
int StandInComposite::alive = 0;

class PolylineComposite : public ::testing::Test {
protected:
    // Each setter returns the function registered before, which is kept so that TearDown can put
    // it back.
    void SetUp() override
    {
        m_make = DnGeCurveFactories::setMakeCompositeCurve(&StandInComposite::make);
        m_map = DnGeCurveFactories::setCompositeLocalToGlobal(&StandInComposite::localToGlobal);
    }
    // The factories are global state, so they are restored after each test, including the one that
    // registers a null maker. The count check then covers every composite made during the test.
    void TearDown() override
    {
        DnGeCurveFactories::setMakeCompositeCurve(m_make);
        DnGeCurveFactories::setCompositeLocalToGlobal(m_map);
        EXPECT_EQ(StandInComposite::alive, 0);
    }
    DnGeCurveFactories::MakeCompositeCurveFn m_make = nullptr;
    DnGeCurveFactories::CompositeLocalToGlobalFn m_map = nullptr;
};

DnGeImpPolyline3d polyline(std::initializer_list<DnGePoint3d> points)
{
    DnGeArray<DnGePoint3d> v;
    for (const DnGePoint3d& p : points)
        v.append(p);
    return DnGeImpPolyline3d(v);
}

} // namespace

TEST_F(PolylineComposite, IntersectionParametersAreThePolylinesOwn)
{
    // The line runs from y = -1 to y = 1 and meets the x axis halfway, hence 0.5 for the second
    // parameter.
    const DnGeImpLinearEnt3d cross(DnGePoint3d(1, -1, 0), DnGePoint3d(1, 1, 0), true, true);
    // One segment: the composite runs over [0, 1], the polyline over [0, 4].
    const DnGeImpPolyline3d one = polyline({{0, 0, 0}, {4, 0, 0}});
    DnGeCurveCurveIntResults results;
    EXPECT_TRUE(one.intersectWith(cross, DnGeVector3d(0, 0, 1), results, gDnGeDefaultTol));
    ASSERT_EQ(results.numIntersections(), 1);
    double p1 = 0.0;
    double p2 = 0.0;
    results.getParams(0, p1, p2);
    EXPECT_NEAR(p1, 1.0, 1e-12);
    EXPECT_NEAR(p2, 0.5, 1e-12);
    // A repeated vertex makes no component; the spans after it still map.
    const DnGeImpPolyline3d bent = polyline({{-2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 3, 0}, {3, 3, 0}});
    // The knots of the bent polyline are 0, 2, 2, 5, 8. The hit at x = 1 lies on its last span,
    // which is component 2 because the zero-length span was skipped, so the answer is 5 + 1 = 6.
    // Using the component index as the span index would land on the wrong span.
    const DnGeImpLinearEnt3d late(DnGePoint3d(1, 2, 0), DnGePoint3d(1, 4, 0), true, true);
    DnGeCurveCurveIntResults r2;
    bent.intersectWith(late, DnGeVector3d(0, 0, 1), r2, gDnGeDefaultTol);
    ASSERT_EQ(r2.numIntersections(), 1);
    r2.getParams(0, p1, p2);
    EXPECT_NEAR(p1, 6.0, 1e-12);
    // Evaluating at the returned parameter closes the loop: it must lead back to the point where
    // the lines cross.
    DnGeArray<DnGeVector3d> d;
    EXPECT_TRUE(bent.evalPoint(p1, 0, d).isEqualTo(DnGePoint3d(1, 3, 0)));
}

TEST_F(PolylineComposite, ExplodeHandsOutSegmentsTheCallerOwns)
{
    const DnGeImpPolyline3d p = polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    DnGeArray<DnGeImpCurve3d*> curves;
    DnGeArray<int> flags;
    ASSERT_TRUE(p.explode(curves, flags, nullptr));
    ASSERT_EQ(curves.length(), 2);
    ASSERT_EQ(flags.length(), 2);
    for (int i = 0; i < 2; ++i) {
        // The composite wrote 0 here. A flag of 1 tells the caller that the segment is its own,
        // which is why the loop deletes it.
        EXPECT_EQ(flags[i], 1);
        ASSERT_TRUE(curves[i]->isKindOf(DnGeEntityId::kLinearEnt3d, false));
        // Each segment has its own parameter starting at 0, so evaluating there gives the vertex
        // that begins it.
        EXPECT_TRUE(curves[i]->evalPoint(0.0).isEqualTo(p.controlPointAt(i)));
        delete curves[i];
    }
}

// All three operations need the composite maker. With none registered they report failure by false
// or null.
TEST_F(PolylineComposite, WithoutACompositeClassTheyAnswerNothing)
{
    DnGeCurveFactories::setMakeCompositeCurve(nullptr);
    const DnGeImpPolyline3d p = polyline({{0, 0, 0}, {3, 0, 0}});
    DnGeArray<DnGeImpCurve3d*> curves;
    DnGeArray<int> flags;
    EXPECT_FALSE(p.explode(curves, flags, nullptr));
    DnGeCurveCurveIntResults results;
    EXPECT_FALSE(p.intersectWith(p, DnGeVector3d(0, 0, 1), results, gDnGeDefaultTol));
    EXPECT_EQ(p.offset(1.0, DnGeVector3d(0, 0, 1), nullptr, nullptr, 0, gDnGeDefaultTol), nullptr);
}
