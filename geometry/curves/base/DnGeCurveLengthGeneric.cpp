// Generic bodies of the integral measures of a curve: arc length, the parameter at an arc
// length and the area between an arc and its chord, all by adaptive quadrature over a
// point-on-curve.

#include <cmath>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/numerics/NmFunc.h"
#include "geometry/kernel/DnGeCurvePointDistanceData.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

constexpr int kNewtonSteps = 24;
constexpr int kNewtonClampLimit = 2;
// Bisection rounds of the parameter-at-length search; each halves the range, so far fewer
// are ever needed on finite input.
constexpr int kBisectionRounds = 200;

double speed(void* ctx, double t)
{
    auto* poc = static_cast<DnGeImpPointOnCurve3d*>(ctx);
    poc->setParameter(t);
    return poc->deriv(1).length();
}

double sweptArea(void* ctx, double t)
{
    auto* data = static_cast<DnGeCurveAreaData*>(ctx);
    data->pointOnCurve.setParameter(t);
    const DnGeVector3d d1 = data->pointOnCurve.deriv(1);
    return (data->pointOnCurve.point() - data->center).crossProduct(d1).dotProduct(data->normal);
}

bool integrateSpeed(const NmFunc& f, double a, double b, double tol, double& result)
{
    double error = 0.0, failAt = 0.0;
    return NmFunc::integrate(f, a, b, result, tol, error, failAt);
}

} // namespace

double DnGeImpCurve3d::length(double fromParam, double toParam, double tol) const
{
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return std::nan("");
    if (fromParam == toParam)
        return 0.0;
    DnGeImpPointOnCurve3d poc(this);
    const NmFunc f(&poc, speed, fromParam, toParam);
    double result = 0.0;
    integrateSpeed(f, fromParam, toParam, tol, result);
    return result;
}

double DnGeImpCurve3d::paramAtLength(double fromParam, double length, bool forward, double tol) const
{
    if (!std::isfinite(fromParam) || !std::isfinite(length))
        return fromParam;
    double lower = 0.0, upper = 0.0;
    double period = 0.0;
    const bool periodic = isPeriodic(period, false) && period > 0.0 && std::isfinite(period);
    if (periodic) {
        lower = forward ? fromParam : fromParam - period;
        upper = forward ? fromParam + period : fromParam;
    } else {
        DnGeImpInterval interval(kDnGeScratchIntervalTol);
        getExtendedInterval(interval, false, false);
        interval.getBounds(lower, upper);
        if (interval.isBounded()) {
            // Both ends as they are.
        } else if (interval.isBoundedBelow()) {
            upper = lower + kDnGeUnboundedParam;
        } else if (interval.isBoundedAbove()) {
            lower = upper - kDnGeUnboundedParam;
        } else {
            lower = -kDnGeUnboundedLengthRange;
            upper = kDnGeUnboundedLengthRange;
        }
    }
    if (!std::isfinite(lower) || !std::isfinite(upper))
        return fromParam;
    DnGeImpPointOnCurve3d poc(this);
    const NmFunc f(&poc, speed, lower, upper);

    double remaining = length;
    if (periodic) {
        double periodLength = 0.0;
        // One remainder division: subtracting whole periods one by one never ends for a
        // length far beyond the period.
        if (integrateSpeed(f, lower, upper, tol, periodLength) && periodLength > 0.0) {
            remaining = std::fmod(remaining, periodLength);
        }
    }
    double r = forward ? -remaining : remaining;
    double t = fromParam;
    if (upper < lower)
        return fromParam;

    for (int round = 0; round < kBisectionRounds; ++round) {
        int clamps = 0;
        for (int step = 0; step < kNewtonSteps; ++step) {
            if (std::fabs(r) < tol)
                return t;
            const double v = speed(&poc, t);
            if ((upper - lower) * v < tol || !std::isfinite(v))
                return t;
            double next = t - r / v;
            if (next < lower) {
                next = lower;
                ++clamps;
            } else if (next > upper) {
                next = upper;
                ++clamps;
            }
            if (clamps > kNewtonClampLimit)
                break;
            double piece = 0.0;
            if (!integrateSpeed(f, t, next, tol, piece))
                return next;
            r += piece;
            t = next;
            if (step == kNewtonSteps - 1)
                return t;
        }
        const double m = 0.5 * (lower + upper);
        double piece = 0.0;
        if (!integrateSpeed(f, t, m, tol, piece))
            return t;
        r += piece;
        t = m;
        if (r >= 0.0)
            upper = m;
        else
            lower = m;
        // Once the range is down to neighbouring doubles it cannot shrink any further.
        if (!(lower < upper) || m == lower || m == upper)
            return t;
    }
    return t;
}

bool DnGeImpCurve3d::area(double fromParam, double toParam, double& result, const DnGeTol& tol) const
{
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return false;
    DnGeImpPlanarEnt plane;
    if (!isPlanar(plane, tol))
        return false;
    const DnGeVector3d n = plane.normal();
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    getExtendedInterval(interval, false, false);
    // Only a bounded end limits the parameters; an unbounded end's stored value means nothing.
    auto outside = [&](double t) {
        return (interval.isBoundedBelow() && t < interval.lowerBound()) ||
               (interval.isBoundedAbove() && t > interval.upperBound());
    };
    if (outside(fromParam) || outside(toParam))
        return false;
    DnGeImpPointOnCurve3d poc(this, fromParam);
    const DnGePoint3d p0 = poc.point();
    const DnGePoint3d p1 = poc.point(toParam);
    const DnGePoint3d c((p0.x + p1.x) / 2.0, (p0.y + p1.y) / 2.0, (p0.z + p1.z) / 2.0);
    DnGeCurveAreaData data(c, poc, n);
    const NmFunc f(&data, sweptArea, fromParam, toParam);
    double integral = 0.0, error = 0.0, failAt = 0.0;
    if (!NmFunc::integrate(f, fromParam, toParam, integral, tol.equalPoint(), error, failAt))
        return false;
    // The value belongs to the increasing parameter range.
    result = fromParam > toParam ? -0.5 * integral : 0.5 * integral;
    return true;
}
