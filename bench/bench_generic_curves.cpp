// Generic curve bodies on a curve that gives only evaluation and an interval: closest points
// to points and between two curves, arc length and parameter at length. Each benchmark
// reports the curve evaluations per operation beside the time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// center + (a cos t, b sin t, 0) over [0, 2 pi]; counts its evaluations.
class BenchEllipse : public DnGeImpCurve3d {
public:
    // The interval starts as one full turn, so both ends are the same point of the ellipse.
    BenchEllipse(double a, double b, const DnGePoint3d& center) : m_a(a), m_b(b), m_c(center), m_i(0.0, 2.0 * M_PI) {}
    int type(bool) const override { return 990; }
    BenchEllipse* copy(const DnGeImpObject*) const override { return new BenchEllipse(*this); }
    BenchEllipse* copy() const override { return new BenchEllipse(*this); }
    // Identity only: a copy is not equal to its original, even with the same axes and centre.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol&) const override { return &other == this; }
    void transformBy(const DnGeMatrix3d&) override {}
    void getExtendedInterval(DnGeImpInterval& interval, bool, bool) const override { interval = m_i; }
    void resetInterval() override {}
    void setInterval(const DnGeImpInterval& interval, bool) override { m_i = interval; }
    void reverseParam() override {}
    // The period matches the initial interval and stays 2 pi if setInterval narrows the curve.
    bool isPeriodic(double& period, bool) const override
    {
        period = 2.0 * M_PI;
        return true;
    }
    bool isDegenerate(DnGeImpEntity3d*& e, const DnGeTol&) const override
    {
        e = nullptr;
        return false;
    }
    bool isDegenerate(int&, const DnGeTol&) const override { return false; }
    void getSplitCurves(double, DnGeImpCurve3d*& a, DnGeImpCurve3d*& b) const override { a = b = nullptr; }
    // Adds one to the count per call, whatever the order, so a third-order evaluation weighs the
    // same as a point. Derivatives are exact and filled up to the order asked, at most 3. With a =
    // 2, b = 1 and t = 0 they are (0, 1, 0), (-2, 0, 0) and (0, -1, 0).
    void evaluate(int order, DnGeCurveEvalRecord& r) const override
    {
        ++evaluations;
        const double t = r.parameter(), c = std::cos(t), s = std::sin(t);
        r.setPoint(DnGePoint3d(m_c.x + m_a * c, m_c.y + m_b * s, m_c.z));
        if (order >= 1)
            r.setDerivative(1, DnGeVector3d(-m_a * s, m_b * c, 0.0));
        if (order >= 2)
            r.setDerivative(2, DnGeVector3d(-m_a * c, -m_b * s, 0.0));
        if (order >= 3)
            r.setDerivative(3, DnGeVector3d(m_a * s, -m_b * c, 0.0));
    }
    // Mutable because evaluate is const. It is a plain counter, so one curve must not be evaluated
    // from several threads at once. A copy starts from the original's count, and what it adds
    // later does not show in the original.
    mutable long evaluations = 0;

private:
    double m_a, m_b;
    DnGePoint3d m_c;
    DnGeImpInterval m_i;
};

// perIteration is the number of operations in one pass of the loop, for example 1000 for the point
// set. b is null when a single curve is involved. Needs the final iteration count, so call it
// after the loop.
void reportEvaluations(benchmark::State& state, const BenchEllipse& a, const BenchEllipse* b, double perIteration)
{
    const double evals = static_cast<double>(a.evaluations + (b != nullptr ? b->evaluations : 0));
    state.counters["evals_per_op"] = evals / (static_cast<double>(state.iterations()) * perIteration);
}

void BM_ClosestPointTo1000RandomPoints(benchmark::State& state)
{
    BenchEllipse ellipse(2.0, 1.0, DnGePoint3d());
    // The fixed seed repeats the same queries in each run. The square from -3 to 3 holds points
    // both inside and outside the ellipse, all in its plane.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    std::vector<DnGePoint3d> points;
    for (int i = 0; i < 1000; ++i)
        points.emplace_back(u(gen), u(gen), 0.0);
    DnGeImpPointOnCurve3d poc;
    for (auto _ : state) {
        for (const DnGePoint3d& p : points) {
            ellipse.getClosestPointTo(p, poc, gDnGeDefaultTol);
            benchmark::DoNotOptimize(poc.parameter());
        }
    }
    reportEvaluations(state, ellipse, nullptr, 1000.0);
}
BENCHMARK(BM_ClosestPointTo1000RandomPoints)->Unit(benchmark::kMillisecond);

void BM_ClosestPairOfTwoEllipses(benchmark::State& state)
{
    BenchEllipse a(2.0, 1.0, DnGePoint3d());
    // Spans x from 2.5 to 5.5 while the first ellipse ends at x = 2, and lies in a plane 0.5
    // higher. The curves never touch, so the smallest distance is positive.
    BenchEllipse b(1.5, 0.5, DnGePoint3d(4.0, 1.0, 0.5));
    DnGeImpPointOnCurve3d pa, pb;
    for (auto _ : state) {
        a.getClosestPointTo(b, pa, pb, gDnGeDefaultTol);
        benchmark::DoNotOptimize(pa.parameter());
    }
    reportEvaluations(state, a, &b, 1.0);
}
BENCHMARK(BM_ClosestPairOfTwoEllipses)->Unit(benchmark::kMicrosecond);

void BM_LengthOfAnEllipse(benchmark::State& state)
{
    BenchEllipse e(2.0, 1.0, DnGePoint3d());
    // The perimeter, about 9.688, has no elementary formula and has to be found numerically; 1e-10
    // is the tolerance asked for.
    for (auto _ : state)
        benchmark::DoNotOptimize(e.length(0.0, 2.0 * M_PI, 1e-10));
    reportEvaluations(state, e, nullptr, 1.0);
}
BENCHMARK(BM_LengthOfAnEllipse)->Unit(benchmark::kMicrosecond);

void BM_ParamAtLengthOfAnEllipse(benchmark::State& state)
{
    BenchEllipse e(2.0, 1.0, DnGePoint3d());
    double from = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.paramAtLength(from, 3.7, true, 1e-10));
        // Varies the start so that successive calls differ: 0, 0.37 and so on up to 5.18, the
        // first value above 5, then 0 again, which makes 15 starts.
        from = from > 5.0 ? 0.0 : from + 0.37;
    }
    reportEvaluations(state, e, nullptr, 1.0);
}
BENCHMARK(BM_ParamAtLengthOfAnEllipse)->Unit(benchmark::kMicrosecond);

} // namespace
