// Adaptive chord sampling, the generic body of the curve's getSamplePoints.

#include <cmath>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/numerics/NmVector.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// The first span has depth 1 and a span at depth 20 may still split, so one call yields at most
// 2^20 = 1048576 spans.
constexpr int kMaxDepth = 20;
constexpr double kSpanTol = 1e-9;
// Chord fractions tested besides the midpoint; they sum to 1.
constexpr double kNear = 0.31026371807130004;
constexpr double kFar = 0.6897362819287;

// Refines a list that already holds both ends of the interval; depth counts the refine calls now
// open, so every return path must take its increment back.
struct Sampler {
    DnGeImpPointOnCurve3d& poc;
    DnGeSampleNodeList& list;
    int width;
    double chordTol;
    int depth = 0;

    // Record layout: parameter, point, then from width 7 the first derivative and from width 10
    // the second. The output loop of getSamplePoints reads the same offsets.
    NmVector node(double t)
    {
        NmVector r(width);
        const DnGePoint3d p = poc.point(t);
        r[0] = t;
        r[1] = p.x;
        r[2] = p.y;
        r[3] = p.z;
        if (width >= 7) {
            // The derivatives are taken at t again, whatever the point evaluation left.
            poc.setParameter(t);
            const DnGeVector3d d1 = poc.deriv(1);
            r[4] = d1.x;
            r[5] = d1.y;
            r[6] = d1.z;
            if (width >= 10) {
                const DnGeVector3d d2 = poc.deriv(2);
                r[7] = d2.x;
                r[8] = d2.y;
                r[9] = d2.z;
            }
        }
        return r;
    }

    static DnGePoint3d pointOf(const double* r) { return {r[1], r[2], r[3]}; }

    // Splits the span i0..i1 while its chord strays from the curve by chordTol or more; every
    // test that cannot pass (NaN points included) splits.
    void refine(int i0, int i1)
    {
        if (++depth > kMaxDepth) {
            --depth;
            return;
        }
        // The ends are copied out, so no record pointer is held across the insertion below.
        const double t0 = list.recordAt(i0)[0];
        const double t1 = list.recordAt(i1)[0];
        const DnGePoint3d p0 = pointOf(list.recordAt(i0));
        const DnGePoint3d p1 = pointOf(list.recordAt(i1));
        // Spans below 1e-9, reversed spans and non-finite ends are not split.
        if (t1 - t0 >= kSpanTol && std::isfinite(t0) && std::isfinite(t1)) {
            const double tm = (t0 + t1) / 2.0;
            const DnGePoint3d pm = poc.point(tm);
            // Curve and chord are compared at the same fraction, so uneven speed counts as
            // straying too: on the straight line x = t * t over [0, 1] the midpoint gives 0.25
            // against 0.5.
            const DnGePoint3d mid = p0 + (p1 - p0) * 0.5;
            bool split = pm.distanceTo(mid) >= chordTol;
            if (!split) {
                // A curve can cross its chord at the middle: y = sin(2 * pi * t) over [0, 1] is 0
                // at t = 0.5 but about 0.93 at 0.31. This point lies near p0, the next one near
                // p1.
                const DnGePoint3d q1 = p1 + (p0 - p1) * kFar;
                split = !(q1.distanceTo(poc.point(t0 * kFar + t1 * kNear)) < chordTol);
                if (!split) {
                    const DnGePoint3d q2 = p0 + (p1 - p0) * kFar;
                    split = !(q2.distanceTo(poc.point(t0 * kNear + t1 * kFar)) < chordTol);
                }
            }
            if (split) {
                const NmVector r = node(tm);
                // Deeper calls move the list's cursor, so it is set again before each insertion.
                // If the insertion fails, the span stays unsplit.
                list.setCurrent(i0);
                if (list.insertAfterCurrent(r)) {
                    const int im = list.current();
                    refine(i0, im);
                    refine(im, i1);
                }
            }
        }
        --depth;
    }
};

} // namespace

void DnGeImpCurve3d::getSamplePoints(double fromParam, double toParam, double chordTol,
                                     DnGeImpPointOnCurve3d& pointOnCurve, DnGeArray<DnGePoint3d>& points,
                                     DnGeArray<double>& params, DnGeArray<DnGeVector3d>* firstDerivs,
                                     DnGeArray<DnGeVector3d>* secondDerivs) const
{
    pointOnCurve.setCurve(this);
    // Second derivatives need the full width even when no first derivatives were asked for,
    // because they sit behind them in the record.
    const int width = secondDerivs != nullptr ? 10 : (firstDerivs != nullptr ? 7 : 4);
    DnGeSampleNodeList list(static_cast<std::uint32_t>(width));
    Sampler sampler{pointOnCurve, list, width, chordTol};
    list.append(sampler.node(fromParam));
    list.append(sampler.node(toParam));
    // Refining needs both end records. A reversed interval passes here but is never split, so it
    // yields just its two ends.
    if (list.count() == 2)
        sampler.refine(0, 1);

    // Sized once: the arrays' own growth steps are linear beyond 64 KiB.
    const int n = list.count();
    // Drops what the caller's array held and only ever enlarges its storage.
    auto reserve = [n](auto& array) {
        array.setLogicalLength(0);
        if (array.physicalLength() < n)
            array.setPhysicalLength(n);
    };
    reserve(points);
    reserve(params);
    if (firstDerivs != nullptr)
        reserve(*firstDerivs);
    if (secondDerivs != nullptr)
        reserve(*secondDerivs);
    // Follows the links, not the indices: midpoints are stored after both ends but linked between
    // them, so this gives parameter order.
    for (int i = list.count() > 0 ? 0 : -1; i >= 0; i = list.nextOf(i)) {
        const double* r = list.recordAt(i);
        params.append(r[0]);
        points.append(DnGePoint3d(r[1], r[2], r[3]));
        if (firstDerivs != nullptr)
            firstDerivs->append(DnGeVector3d(r[4], r[5], r[6]));
        if (secondDerivs != nullptr)
            secondDerivs->append(DnGeVector3d(r[7], r[8], r[9]));
    }
}
