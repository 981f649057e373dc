// Generic bodies of point evaluation, interval ends, explode and offset. Everything here
// evaluates through a point-on-curve; offset builds its curves through the late-bound
// factories, so that the offset, arc and composite classes plug in without this file knowing
// them.

#include <cmath>
#include <limits>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeEntityId.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

// A point-on-curve record stores derivatives up to order 3.
constexpr int kHighestStoredOrder = 3;
// Capacity that closeOffsetGap asks of the offset curve's backward-running ranges.
constexpr int kInvalidRangeCapacity = 21;

// Type codes a generic body gives what it creates (2-d variant in the second).
constexpr int kCircularArcCode = 11;
constexpr int kCircularArcCode2d = 10;
constexpr int kCompositeCode2d = 46;

DnGePoint3d evaluateInto(const DnGeImpCurve3d& curve, double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs)
{
    derivs.setLogicalLength(0);
    DnGeImpPointOnCurve3d poc(&curve, param);
    const int order = numDerivs < 0 ? 0 : (numDerivs > kHighestStoredOrder ? kHighestStoredOrder : numDerivs);
    // The highest order first: one evaluation fills the point and every lower derivative.
    if (order > 0)
        poc.deriv(order);
    const DnGePoint3d p = poc.point();
    for (int i = 1; i <= order; ++i)
        derivs.append(poc.deriv(i));
    return p;
}

} // namespace

DnGePoint3d DnGeImpCurve3d::evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const
{
    return evaluateInto(*this, param, numDerivs, derivs);
}

DnGePoint3d DnGeImpCurve3d::evalPoint(double param) const
{
    DnGeArray<DnGeVector3d> none;
    return evalPoint(param, 0, none);
}

// The neighbouring double on the side asked: the smallest step that changes the parameter,
// found in one call for every magnitude (an infinite or NaN parameter stays bounded too).
DnGePoint3d DnGeImpCurve3d::evalPointBefore(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const
{
    return evalPoint(std::nextafter(param, -std::numeric_limits<double>::infinity()), numDerivs, derivs);
}

DnGePoint3d DnGeImpCurve3d::evalPointAfter(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const
{
    return evalPoint(std::nextafter(param, std::numeric_limits<double>::infinity()), numDerivs, derivs);
}

void DnGeImpCurve3d::getInterval(DnGeImpInterval& interval, DnGePoint3d& start, DnGePoint3d& end) const
{
    getExtendedInterval(interval, false, false);
    if (interval.isBoundedBelow()) {
        start = evalPoint(interval.lowerBound());
        if (!interval.isBoundedAbove())
            end = start;
    }
    if (interval.isBoundedAbove()) {
        end = evalPoint(interval.upperBound());
        if (!interval.isBoundedBelow())
            start = end;
    }
}

bool DnGeImpCurve3d::hasStartPoint(const DnGeImpCurve3d& curve, DnGePoint3d& point)
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    DnGePoint3d scratch;
    curve.getInterval(interval, point, scratch);
    return interval.isBoundedBelow();
}

bool DnGeImpCurve3d::hasEndPoint(const DnGeImpCurve3d& curve, DnGePoint3d& point)
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    DnGePoint3d scratch;
    curve.getInterval(interval, scratch, point);
    return interval.isBoundedAbove();
}

bool DnGeImpCurve3d::explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& ownerFlags,
                             const DnGeImpInterval*) const
{
    curves.setLogicalLength(0);
    ownerFlags.setLogicalLength(0);
    return false;
}

DnGeImpCurve3d* DnGeImpCurve3d::offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                                       DnGeArray<double>* rangesB, int, const DnGeTol& tol) const
{
    if (!std::isfinite(distance))
        return nullptr;
    auto* self = const_cast<DnGeImpCurve3d*>(this);
    DnGeImpCurve3d* off = DnGeCurveFactories::makeOffsetCurve(this, *self, planeNormal, distance, false);
    if (off == nullptr)
        return nullptr;
    setVariantTypeCode(*off, DnGeEntityId::kOffsetCurve3d, DnGeEntityId::kOffsetCurve2d);
    return closeOffsetGap(*this, off, rangesA, rangesB, tol);
}

DnGeImpCurve3d* DnGeImpCurve3d::closeOffsetGap(const DnGeImpCurve3d& base, DnGeImpCurve3d* off,
                                               DnGeArray<double>* rangesA, DnGeArray<double>* rangesB,
                                               const DnGeTol& tol)
{
    if (off == nullptr)
        return nullptr;
    const bool wantRanges = rangesA != nullptr && rangesB != nullptr;
    if (wantRanges)
        DnGeCurveFactories::offsetInvalidRanges(*off, *rangesA, *rangesB, kInvalidRangeCapacity);
    if (!base.isClosed(tol) || off->isClosed(tol))
        return off;

    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    base.getExtendedInterval(interval, false, false);
    double lo = 0.0, hi = 0.0;
    interval.getBounds(lo, hi);
    DnGeImpPointOnCurve3d onBase(&base, hi);
    const DnGePoint3d pe = onBase.point();
    DnGeVector3d te = onBase.deriv(1);
    const DnGeVector3d ts = onBase.deriv(1, lo);
    const DnGeVector3d v = off->evalPoint(hi) - pe;
    const bool inward = v.dotProduct(ts) > 0.0;
    if (inward)
        te.negate();

    const double r = v.length();
    // A zero or non-finite joint radius cannot carry a closing arc: the offset stays open.
    if (!(r > tol.equalPoint()) || !std::isfinite(r))
        return off;
    const DnGeVector3d w = off->evalPoint(lo) - pe;
    const DnGeVector3d n = v.crossProduct(te);
    double angle = v.angleTo(w, n, false);
    if (angle == 0.0)
        angle = (v - w).length() / r;
    if (!std::isfinite(angle))
        return off;

    DnGeImpCurve3d* arc = DnGeCurveFactories::makeEllipArc(&base, pe, v, te, r, r, 0.0, angle);
    if (arc == nullptr)
        return off;
    base.setVariantTypeCode(*arc, kCircularArcCode, kCircularArcCode2d);

    DnGeArray<DnGeImpCurve3d*> pieces(2);
    pieces.append(off);
    pieces.append(arc);
    DnGeImpCurve3d* composite = DnGeCurveFactories::makeCompositeCurve(&base, pieces, false);
    if (composite == nullptr) {
        delete arc;
        return off;
    }
    base.setVariantTypeCode(*composite, DnGeEntityId::kCompositeCurve3d, kCompositeCode2d);
    // The composite's links keep both pieces from here on.
    DnGeImpObject::release(off);
    DnGeImpObject::release(arc);

    if (wantRanges) {
        for (int i = 0; i < rangesA->length(); ++i) {
            double g = (*rangesA)[i];
            if (DnGeCurveFactories::compositeLocalToGlobal(*composite, g, 0, g))
                rangesA->setAt(i, g);
        }
        for (int i = 0; i < rangesB->length(); ++i) {
            double g = (*rangesB)[i];
            if (DnGeCurveFactories::compositeLocalToGlobal(*composite, g, 0, g))
                rangesB->setAt(i, g);
        }
        if (inward) {
            // The closing arc runs backwards too.
            double g0 = 0.0, g1 = angle;
            DnGeCurveFactories::compositeLocalToGlobal(*composite, 0.0, 1, g0);
            DnGeCurveFactories::compositeLocalToGlobal(*composite, angle, 1, g1);
            rangesA->append(g0);
            rangesB->append(g1);
        }
    }
    return composite;
}
