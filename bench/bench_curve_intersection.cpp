// Curve-curve intersection through the generic engine: time per call and, as counters, the
// curve evaluations, the subdivision pairs visited and the refinements run per call.

#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/intersection/DnGeIntersectionEngine.h"
#include "geometry/curves/intersection/DnGeSubdivision.h"
#include "tests/geometry/curves/intersection/IntersectionTestCurves.h"

namespace {

// Every benchmark here builds its test curves, lets a shared loop call the engine once per
// iteration, and passes the totals on to be averaged per call. Two-curve cases go through
// intersectPair and one-curve cases through selfIntersect. Evaluation counts live in the curves
// themselves, so both helpers work with the difference from a snapshot taken before the loop. kZ
// is the direction given to the engine and also the axis of the rotation and the offset.
const DnGeVector3d kZ(0, 0, 1);

// Call this after the timing loop, when state.iterations() is the final count. The evaluations and
// stats are sums over the whole run and are divided by it; found belongs to the last call alone
// and is reported as it is.
void report(benchmark::State& state, long evaluations, const DnGeSubdivisionStats& stats, int found)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["evals"] = evaluations / n;
    state.counters["pairs"] = stats.pairsVisited / n;
    state.counters["refines"] = stats.refinements / n;
    state.counters["points"] = found;
}

void intersectPair(benchmark::State& state, const GenericTestCurve& a, const GenericTestCurve& b)
{
    // Declared outside the loop because report divides by the iteration count, which needs totals
    // and not the numbers of one call.
    DnGeSubdivisionStats stats;
    const long before = a.evaluations + b.evaluations;
    int found = 0;
    for (auto _ : state) {
        // A fresh result object per iteration keeps found the count of a single call.
        DnGeCurveCurveIntResults r;
        intersectCurveCurve(a, b, intervalOf(a), intervalOf(b), kZ, r, gDnGeDefaultTol, &stats);
        found = r.numIntersections();
        benchmark::DoNotOptimize(found);
    }
    report(state, a.evaluations + b.evaluations - before, stats, found);
}

void BM_EngineEllipseEllipse(benchmark::State& state)
{
    TestEllipse e1(2, 1), e2(2, 1);
    // The quarter turn changes the semi-axes from (2, 1) to (1, 2), so the ellipses cross at four
    // points, where x^2 = y^2 = 4/5.
    e2.transformBy(DnGeMatrix3d::rotation(M_PI / 2, kZ));
    intersectPair(state, e1, e2);
}
BENCHMARK(BM_EngineEllipseEllipse);

// y = sin x over k periods against y = 0.3: 2k crossings.
void BM_EngineSineVsLine(benchmark::State& state)
{
    const double k = static_cast<double>(state.range(0));
    TestSine sine(1.0, 0.0, 2 * M_PI * k);
    // The line runs from x = -1 to 2 pi k + 1, one unit past the sine at both ends, so no crossing
    // is lost at a line end.
    TestLine line(DnGePoint3d(-1, 0.3, 0), DnGeVector3d(1, 0, 0), 0.0, 2 * M_PI * k + 2);
    intersectPair(state, sine, line);
}
BENCHMARK(BM_EngineSineVsLine)->Arg(1)->Arg(8)->Arg(64);

// The unit circle against y = 1 + sign * 10^-e: a near miss (sign 1) or two close crossings.
void BM_EngineNearTangent(benchmark::State& state)
{
    // For e = 6 and sign -1 the half chord is about sqrt(2e-6) = 0.0014, so the two crossings lie
    // about 0.0028 apart.
    const double gap = std::pow(10.0, -static_cast<double>(state.range(0)));
    const double sign = state.range(1) != 0 ? 1.0 : -1.0;
    TestEllipse circle(1, 1);
    TestLine line(DnGePoint3d(-2, 1 + sign * gap, 0), DnGeVector3d(1, 0, 0), 0.0, 4.0);
    intersectPair(state, circle, line);
}
BENCHMARK(BM_EngineNearTangent)->Args({6, 1})->Args({6, 0})->Args({9, 1})->Args({9, 0});

// curve is what gets intersected and counted is where the evaluations are tallied; they differ
// when curve is evaluated through a base curve.
void selfIntersect(benchmark::State& state, const DnGeImpCurve3d& curve, const GenericTestCurve& counted,
                   const DnGeImpInterval& interval)
{
    DnGeSubdivisionStats stats;
    const long before = counted.evaluations;
    int found = 0;
    for (auto _ : state) {
        DnGeCurveCurveIntResults r;
        selfIntersectCurve(curve, interval, kZ, r, gDnGeDefaultTol, &stats);
        found = r.numIntersections();
        benchmark::DoNotOptimize(found);
    }
    report(state, counted.evaluations - before, stats, found);
}

void BM_SelfIntersectFigureEight(benchmark::State& state)
{
    TestFigureEight eight(-M_PI / 2, 3 * M_PI / 2);
    selfIntersect(state, eight, eight, intervalOf(eight));
}
BENCHMARK(BM_SelfIntersectFigureEight);

// The ellipse (2, 1) offset inwards by 0.8 crosses itself twice; evaluations are the base's.
void BM_SelfIntersectOffsetEllipse(benchmark::State& state)
{
    TestEllipse ellipse(2, 1);
    // The offset 0.8 exceeds the ellipse's smallest radius of curvature, 1^2 / 2 = 0.5 at the ends
    // of the long axis, which is why the offset folds over itself. This function deletes the
    // returned curve after the run.
    DnGeImpCurve3d* offset = DnGeCurveFactories::makeOffsetCurve(nullptr, ellipse, kZ, 0.8, false);
    if (offset == nullptr) {
        state.SkipWithError("no offset curve class registered");
        return;
    }
    selfIntersect(state, *offset, ellipse, intervalOf(ellipse));
    delete offset;
}
BENCHMARK(BM_SelfIntersectOffsetEllipse);

} // namespace
