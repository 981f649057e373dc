// Generic bounding block of a curve: a parallelepiped fitted to the curve's coarse samples and
// their tangents, cached per interval on the curve, answered axis-aligned on request and always
// grown by a small margin.

#include <cmath>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/base/DnGeIntervalBoundBlock.h"
#include "geometry/curves/sampling/DnGeCurveSampleData.h"
#include "geometry/curves/sampling/DnGeSampleBox.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

bool isNan(const DnGePoint3d& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

void setUnknownBlock(DnGeImpBoundBlock3d& block)
{
    block.set(DnGePoint3d(0.0, 0.0, 0.0),
              DnGePoint3d(kDnGeUnknownBlockSize, kDnGeUnknownBlockSize, kDnGeUnknownBlockSize));
}

// The axis-aligned box of the finite samples of the run; false when none is finite.
bool boxOfFiniteSamples(const DnGeSampleNodeList& list, int dimension, int first, int last, DnGeImpBoundBlock3d& block)
{
    const int m = list.countBetween(first, last);
    bool any = false;
    DnGePoint3d lo, hi;
    int i = first;
    for (int k = 0; k < m && i >= 0; ++k, i = list.nextOf(i)) {
        const double* r = list.recordAt(i);
        DnGePoint3d p(r[0], r[1], dimension == 3 ? r[2] : 0.0);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            continue;
        for (int c = 0; c < 3; ++c) {
            if (!any || p[c] < lo[c])
                lo[c] = p[c];
            if (!any || p[c] > hi[c])
                hi[c] = p[c];
        }
        any = true;
    }
    if (any)
        block.set(lo, hi);
    return any;
}

} // namespace

DnGeImpBoundBlock3d& DnGeImpCurve3d::boundBlock(DnGeImpBoundBlock3d& block, int dimension,
                                                const DnGeImpInterval& interval, bool keepOriented) const
{
    DnGeImpBoundBlock3d result;
    if (!DnGeIntervalBoundBlock::find(*this, interval, result)) {
        DnGeImpPointOnCurve3d poc(this, 0.0);
        double lower = 0.0, upper = 0.0;
        interval.getBounds(lower, upper);
        if (!interval.isBoundedBelow())
            lower = -kDnGeUnboundedSampleParam;
        if (!interval.isBoundedAbove())
            upper = kDnGeUnboundedSampleParam;
        // No sound block exists for a curve that is not a number at 0, nor for bounds that are
        // not finite numbers: the fixed block answers, uncached.
        if (isNan(poc.point()) || !std::isfinite(lower) || !std::isfinite(upper)) {
            setUnknownBlock(block);
            return block;
        }
        const int n = dimension == 2 ? 2 : 3;
        DnGeSampleBoxNode record;
        record.interval.set(lower, upper);
        DnGeCurveSampleData samples(record, n, poc, DnGeMatrix3d::kIdentity, 0.0);
        const DnGeSampleBoxNode* root = samples.boxTree().root();
        int first = root != nullptr ? root->firstNode : 0;
        int last = root != nullptr ? root->lastNode : 0;
        int middle = root != nullptr ? root->middleNode : 0;
        DnGeSampleBox box;
        if (root != nullptr && fitSampleBoxRefining(poc, lower, upper, n, samples.nodes(), first, last, middle, box,
                                                    0.0, kDnGeMaxBoxRefinements)) {
            result.set(box);
            DnGeIntervalBoundBlock::create(*this, result, interval);
        } else if (root == nullptr || !boxOfFiniteSamples(samples.nodes(), n, first, last, result)) {
            // A fit that never succeeds (samples that are not numbers) falls back to the box of
            // the finite samples, and to the fixed block when there are none; neither is cached.
            setUnknownBlock(block);
            return block;
        }
    }
    if (!keepOriented) {
        // Grown corner by corner: the block's own growth may turn a flat box's missing edge
        // against the axis, which a box (mode 1) cannot hold.
        DnGePoint3d lo, hi;
        result.getMinMaxPoints(lo, hi);
        const DnGeVector3d margin(kDnGeBoundBlockMargin, kDnGeBoundBlockMargin, kDnGeBoundBlockMargin);
        result.set(lo - margin, hi + margin);
    } else {
        result.expandBy(kDnGeBoundBlockMargin);
    }
    block = result;
    return block;
}

void DnGeImpCurve3d::boundBlockOrPoints(const DnGeImpCurve3d& curve, DnGeImpBoundBlock3d& block, int dimension,
                                        bool keepOriented)
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    curve.getExtendedInterval(interval, false, false);
    int code = 0;
    if (curve.isDegenerate(code, gDnGeDefaultTol)) {
        DnGePoint3d start, end;
        curve.getInterval(interval, start, end);
        if (interval.isUnbounded()) {
            block = DnGeImpBoundBlock3d();
        } else {
            block.set(start, end);
        }
        return;
    }
    curve.boundBlock(block, dimension, interval, keepOriented);
}
