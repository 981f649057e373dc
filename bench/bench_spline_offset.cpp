// Polyline evaluation, augmented-polyline sampling and offset-curve work: the span search on
// long polylines, the offset's exact evaluation and its backward-range root search.

#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/offset/DnGeImpOffsetCurve3d.h"
#include "geometry/curves/polyline/DnGeImpAugPolyline3d.h"
#include "geometry/curves/polyline/DnGeImpPolyline3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// Times evaluation, sampling and range searches on a sine-shaped polyline and on an ellipse with
// radii 2 and 1. Curves are built before the loops, except the sampled polyline, whose
// construction is the work being measured. The point-on-curve objects take the address of their
// curve, so the curve is declared first and outlives them.
DnGeImpEllipArc3d ellipse()
{
    return DnGeImpEllipArc3d(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), 2, 1);
}

void BM_PolylineEvaluate(benchmark::State& state)
{
    DnGeArray<DnGePoint3d> v;
    for (int i = 0; i < state.range(0); ++i)
        v.append(DnGePoint3d(i, std::sin(0.1 * i), 0));
    const DnGeImpPolyline3d p(v);
    DnGeImpPointOnCurve3d poc(&p);
    const double end = p.endParam();
    double t = 0.0;
    for (auto _ : state) {
        // Golden-ratio steps scatter the lookups along the polyline: the fractions run 0.618,
        // 0.236, 0.854. The step is shorter than the range, so one subtraction is enough to wrap.
        t += 0.618033988749895 * end;
        if (t > end)
            t -= end;
        benchmark::DoNotOptimize(poc.point(t));
    }
}
BENCHMARK(BM_PolylineEvaluate)->Arg(16)->Arg(1024)->Arg(65536);

void BM_AugPolylineSampleEllipse(benchmark::State& state)
{
    const DnGeImpEllipArc3d e = ellipse();
    // Arguments 2, 4 and 6 give tolerances of 0.01, 0.0001 and 0.000001.
    const double sag = std::pow(10.0, -static_cast<double>(state.range(0)));
    for (auto _ : state) {
        const DnGeImpAugPolyline3d samples(e, 0.0, 2 * M_PI, sag, 2);
        benchmark::DoNotOptimize(samples.numControlPoints());
    }
}
BENCHMARK(BM_AugPolylineSampleEllipse)->DenseRange(2, 6, 2);

void BM_OffsetEvaluateSecondDerivative(benchmark::State& state)
{
    const DnGeImpEllipArc3d e = ellipse();
    const DnGeImpOffsetCurve3d offset(e, DnGeVector3d(0, 0, 1), 0.3, false);
    DnGeImpPointOnCurve3d poc(&offset);
    double t = 0.0;
    for (auto _ : state) {
        t += 0.001;
        poc.setParameter(t);
        benchmark::DoNotOptimize(poc.deriv(2));
    }
}
BENCHMARK(BM_OffsetEvaluateSecondDerivative);

void BM_InvalidRangesOffsetEllipse(benchmark::State& state)
{
    const DnGeImpEllipArc3d e = ellipse();
    // The ellipse's smallest radius of curvature is 1 * 1 / 2 = 0.5, at the ends of its long axis.
    // A distance of 0.8 exceeds it, so an inward offset runs backward there; the 0.3 used above
    // does not.
    const DnGeImpOffsetCurve3d offset(e, DnGeVector3d(0, 0, 1), 0.8, false);
    DnGeArray<double> starts;
    DnGeArray<double> ends;
    for (auto _ : state) {
        offset.getInvalidRanges(starts, ends, 21);
        benchmark::DoNotOptimize(starts.length());
    }
}
BENCHMARK(BM_InvalidRangesOffsetEllipse);

} // namespace
