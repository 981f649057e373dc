// Composite curve intersection: two zig-zag composites of N segments that cross once over
// every segment, intersected with the sweep over the component boxes and with every pair of
// boxes tried. The crossings grow with N; the pairs tried without the sweep grow with N^2.

#include <benchmark/benchmark.h>

#include "geometry/curves/composite/DnGeImpCompositeCurve3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"

namespace {

// Segments along x from 0 to n between y = base and y = base + height, alternately up and down.
DnGeImpCompositeCurve3d* zigZag(int n, double base, double height)
{
    DnGeArray<DnGeImpCurve3d*> list(n, 8);
    for (int i = 0; i < n; ++i) {
        const DnGePoint3d a(i, base + (i % 2 == 0 ? 0 : height), 0);
        const DnGePoint3d b(i + 1, base + (i % 2 == 0 ? height : 0), 0);
        list.append(new DnGeImpLinearEnt3d(a, b, true, true));
    }
    auto* c = new DnGeImpCompositeCurve3d(list, false);
    for (int i = 0; i < list.length(); ++i)
        list[i]->release();
    return c;
}

void intersectZigZags(benchmark::State& state, bool pruning)
{
    const int n = static_cast<int>(state.range(0));
    DnGeImpCompositeCurve3d* a = zigZag(n, 0.0, 1.0);
    DnGeImpCompositeCurve3d* b = zigZag(n, -0.5, 2.0);
    DnGeImpCompositeCurve3d::setPairPruning(pruning);
    int crossings = 0;
    for (auto _ : state) {
        DnGeCurveCurveIntResults results;
        a->intersectWith(*b, DnGeVector3d(0, 0, 1), results, gDnGeDefaultTol);
        crossings = results.numIntersections();
        benchmark::DoNotOptimize(crossings);
    }
    DnGeImpCompositeCurve3d::setPairPruning(true);
    state.counters["crossings"] = crossings;
    delete a;
    delete b;
}

void BM_CompositeZigZagSwept(benchmark::State& state) { intersectZigZags(state, true); }
void BM_CompositeZigZagEveryPair(benchmark::State& state) { intersectZigZags(state, false); }

} // namespace

BENCHMARK(BM_CompositeZigZagSwept)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositeZigZagEveryPair)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
