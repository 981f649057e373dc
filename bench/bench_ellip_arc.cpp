// Elliptical arc intersections and closest points: the arc's closed forms against the curve
// base's generic bodies on the same geometry, seen through an evaluation-only wrapper.
// A generic benchmark whose body finds nothing (the generic intersection engine is not part of
// the library yet) reports that and skips.

#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// The timed helpers take plain curve references, so one loop serves both sides of each comparison:
// an arc passed directly answers with its own overrides, while the same arc inside WrappedArc
// falls back on the base class bodies. The geometry sits in function-local statics that are built
// on first use, before any timing loop starts. Wrappers copy their arc and so leave the shared
// objects untouched.
const double kTwoPi = 6.283185307179586;

// The arc through its points and derivatives only.
class WrappedArc : public DnGeImpCurve3d {
public:
    explicit WrappedArc(const DnGeImpEllipArc3d& arc) : m_arc(arc), m_interval(arc.startParam(), arc.endParam()) {}
    int type(bool) const override { return 990; }
    WrappedArc* copy(const DnGeImpObject*) const override { return new WrappedArc(*this); }
    WrappedArc* copy() const override { return new WrappedArc(*this); }
    // Identity, not geometry: two wrappers around the same arc compare unequal.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol&) const override { return &other == this; }
    void transformBy(const DnGeMatrix3d& m) override { m_arc.transformBy(m); }
    void getExtendedInterval(DnGeImpInterval& interval, bool, bool) const override { interval = m_interval; }
    void resetInterval() override {}
    // Changes only the reported interval; evaluate does not consult it and accepts parameters
    // outside it.
    void setInterval(const DnGeImpInterval& interval, bool) override { m_interval = interval; }
    void reverseParam() override {}
    // The period is filled in although the answer is false, so a caller has to go by the return
    // value. Even a wrapped full circle counts as a curve with two ends.
    bool isPeriodic(double& period, bool) const override
    {
        period = kTwoPi;
        return false;
    }
    bool isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol&) const override
    {
        entity = nullptr;
        return false;
    }
    bool isDegenerate(int&, const DnGeTol&) const override { return false; }
    void getSplitCurves(double, DnGeImpCurve3d*& a, DnGeImpCurve3d*& b) const override { a = b = nullptr; }
    // The arc is asked for three derivatives whatever the order, so a point-only evaluation costs
    // as much as a third-order one. d is zero-based: the first derivative is d[0]. For orders
    // above 3 the higher entries of the record are left as they were.
    void evaluate(int order, DnGeCurveEvalRecord& record) const override
    {
        DnGeArray<DnGeVector3d> d;
        record.setPoint(m_arc.evalPoint(record.parameter(), 3, d));
        for (int i = 1; i <= order && i <= 3; ++i)
            record.setDerivative(i, d[i - 1]);
    }

private:
    DnGeImpEllipArc3d m_arc;
    DnGeImpInterval m_interval;
};

const DnGeImpEllipArc3d& circleA()
{
    static const DnGeImpEllipArc3d arc(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 1.0, 1.0);
    return arc;
}
const DnGeImpEllipArc3d& circleB()
{
    // The centres are sqrt(1.2^2 + 0.3^2) = 1.237 apart, between the difference of the radii, 0.2,
    // and their sum, 1.8, so the circles cross at two points.
    static const DnGeImpEllipArc3d arc(DnGePoint3d(1.2, 0.3, 0.0), DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 0.8,
                                       0.8);
    return arc;
}
const DnGeImpLinearEnt3d& secant()
{
    // Passes about 0.25 from the origin with both end points outside the unit circle, so it cuts
    // circleA twice.
    static const DnGeImpLinearEnt3d line(DnGePoint3d(-2.0, 0.4, 0.0), DnGePoint3d(2.0, 0.1, 0.0), true, true);
    return line;
}

void intersect(benchmark::State& state, const DnGeImpCurve3d& a, const DnGeImpCurve3d& b)
{
    // One untimed call decides whether there is anything to measure; without it, a body that finds
    // nothing would show up as a very fast one.
    DnGeCurveCurveIntResults results;
    a.intersectWith(b, DnGeVector3d::kZAxis, results, gDnGeDefaultTol);
    if (results.numIntersections() == 0) {
        state.SkipWithError("the generic body found no intersection (intersection engine not available)");
        return;
    }
    for (auto _ : state) {
        a.intersectWith(b, DnGeVector3d::kZAxis, results, gDnGeDefaultTol);
        benchmark::DoNotOptimize(results.numIntersections());
    }
    state.counters["points"] = results.numIntersections();
}

void BM_ArcArcIntersectClosedForm(benchmark::State& state) { intersect(state, circleA(), circleB()); }
void BM_ArcArcIntersectGeneric(benchmark::State& state)
{
    // Both operands are wrapped, so neither of them shows the other that it is an arc.
    const WrappedArc a(circleA()), b(circleB());
    intersect(state, a, b);
}
void BM_ArcLineIntersectClosedForm(benchmark::State& state) { intersect(state, circleA(), secant()); }
void BM_ArcLineIntersectGeneric(benchmark::State& state)
{
    // Only the arc is wrapped. The call is made on the wrapper, which puts the base class body in
    // charge.
    const WrappedArc a(circleA());
    intersect(state, a, secant());
}

// Closest points of an ellipse to a point, closed form against the generic root search.
const DnGeImpEllipArc3d& ellipse()
{
    static const DnGeImpEllipArc3d arc(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 2.0, 1.0);
    return arc;
}

void closest(benchmark::State& state, const DnGeImpCurve3d& curve)
{
    DnGeImpPointOnCurve3d poc;
    int i = 0;
    for (auto _ : state) {
        // Cycles through 17 angles from 0 to 5.92, just short of a full turn. The query points lie
        // on a larger ellipse (3, 2) raised by 0.5, so none is on the curve or in its plane.
        const double a = 0.37 * (i++ % 17);
        curve.getClosestPointTo(DnGePoint3d(3.0 * std::cos(a), 2.0 * std::sin(a), 0.5), poc, gDnGeDefaultTol);
        benchmark::DoNotOptimize(poc.parameter());
    }
}

void BM_EllipsePointClosestClosedForm(benchmark::State& state) { closest(state, ellipse()); }
void BM_EllipsePointClosestGeneric(benchmark::State& state)
{
    const WrappedArc wrapped(ellipse());
    closest(state, wrapped);
}

} // namespace

// Google Benchmark runs these in order of registration, so each closed form is listed directly
// above its generic counterpart.
BENCHMARK(BM_ArcArcIntersectClosedForm);
BENCHMARK(BM_ArcArcIntersectGeneric);
BENCHMARK(BM_ArcLineIntersectClosedForm);
BENCHMARK(BM_ArcLineIntersectGeneric);
BENCHMARK(BM_EllipsePointClosestClosedForm);
BENCHMARK(BM_EllipsePointClosestGeneric);
