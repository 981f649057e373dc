// Predicates, measures, splitting and sampling of the elliptical arc: the closed forms that
// answer with a flag, a parameter, a length or a list of samples.

#include <climits>
#include <cmath>
#include <new>

#include "geometry/curves/arc/DnGeEllipArcConstants.h"
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeMath.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"

// Predicates -------------------------------------------------------------------------------

bool DnGeImpEllipArc3d::isClosed(const DnGeTol& tol) const
{
    // The ends of a very short arc coincide as well, so the sweep has to be large before matching
    // ends mean a closed curve. isDegenerate uses the opposite sweep test to recognise the short
    // one.
    return (m_endParam - m_startParam) > kDnGeClosedSweep && startPoint().isEqualTo(endPoint(), tol);
}

bool DnGeImpEllipArc3d::isPeriodic(double& period, bool wholeCurve) const
{
    // The period is written even when the answer is false. Asking for the whole curve means the
    // full ellipse, which repeats whatever the arc's own range is.
    period = kDnGeTwoPi;
    return wholeCurve || isClosed(gDnGeDefaultTol);
}

bool DnGeImpEllipArc3d::isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol&) const
{
    getPlane(plane);
    return true;
}

// The answer is false even for an arc flattened to a segment, and the line is left untouched;
// isDegenerate reports that case.
bool DnGeImpEllipArc3d::isLinear(DnGeImpLinearEnt3d&, const DnGeTol&) const { return false; }

bool DnGeImpEllipArc3d::isOn(double param, const DnGeTol& tol) const
{
    // shiftIntoRange may change its argument, so it works on a copy and the original parameter
    // stays available for the evaluation below. A parameter just outside the range still counts if
    // its point falls on an end.
    double t = param;
    if (shiftIntoRange(m_startParam, m_endParam, t, 0.0))
        return true;
    const DnGePoint3d p = evalPoint(param);
    return startPoint().isEqualTo(p, tol) || endPoint().isEqualTo(p, tol);
}

bool DnGeImpEllipArc3d::isOn(const DnGePoint3d& point, double& param, const DnGeTol& tol) const
{
    DnGeImpPlanarEnt plane;
    getPlane(plane);
    if (!plane.isOn(point, tol))
        return false;
    const DnGeVector3d d = point - m_center;
    // Dividing each coordinate by its radius gives the sine and cosine of the ellipse angle, which
    // differs from the direction seen from the centre. For radii 5 and 3 the point (3, 2.4)
    // becomes (0.6, 0.8), an angle of about 0.927.
    double t = std::atan2(d.dotProduct(m_minorAxis) / m_minorRadius, d.dotProduct(m_majorAxis) / m_majorRadius) -
               m_angleOffset;
    // Any point of the plane yields some angle, so the angle is evaluated again and has to lead
    // back to the point.
    if (!evalPoint(t).isEqualTo(point, tol))
        return false;
    // The parameter is stored before the range test. A point accepted through an end therefore
    // gets its unshifted angle, and param is also overwritten when the point is on the ellipse but
    // outside the arc.
    param = t;
    if (shiftIntoRange(m_startParam, m_endParam, t, 0.0)) {
        param = t;
        return true;
    }
    return startPoint().isEqualTo(point, tol) || endPoint().isEqualTo(point, tol);
}

// Only the angle and the ends are checked here, not whether the point lies on the ellipse. Callers
// pass points they have already computed on it.
bool DnGeImpEllipArc3d::isWithinInterval(const DnGePoint3d& point, const DnGeTol& tol) const
{
    double t = paramOf(point, gDnGeDefaultTol);
    if (shiftIntoRange(m_startParam, m_endParam, t, 0.0))
        return true;
    return startPoint().isEqualTo(point, tol) || endPoint().isEqualTo(point, tol);
}

double DnGeImpEllipArc3d::paramOf(const DnGePoint3d& point, const DnGeTol& tol) const
{
    const DnGeVector3d n = normal();
    const DnGeVector3d d = point - m_center;
    // On the axis through the centre every angle is as near as any other.
    if (point.isEqualTo(m_center + n * n.dotProduct(d), tol))
        return 0.0;
    // Multiplying by the opposite radius gives the same angle as dividing by its own, without a
    // division by a collapsed radius. With radii 5 and 3 the point (3, 2.4) gives x = 9 and y =
    // 12, again about 0.927.
    const double x = d.dotProduct(m_majorAxis) * m_minorRadius;
    const double y = d.dotProduct(m_minorAxis) * m_majorRadius;
    // Off the axis both products can still vanish, for instance when both radii are zero, and the
    // start parameter then stands in for an undefined angle. The NaN test below falls back the
    // same way.
    if (x == 0.0 && y == 0.0)
        return m_startParam;
    double t = std::atan2(y, x) - m_angleOffset;
    if (std::isnan(t))
        return m_startParam;
    fitToArc(t);
    return t;
}

// The full ellipses are compared and the parameter ranges are not looked at, so two arcs covering
// different parts of one ellipse coincide. sameDirection is written only when the answer is true.
bool DnGeImpEllipArc3d::isCoincidentWith(const DnGeImpCurve3d& curve, bool& sameDirection, const DnGeTol& tol) const
{
    if (!curve.isKindOf(DnGeEntityId::kEllipArc3d, false))
        return false;
    const auto& other = static_cast<const DnGeImpEllipArc3d&>(curve);
    if (!m_center.isEqualTo(other.m_center, tol))
        return false;
    const DnGePoint3d p = m_center + m_majorAxis * m_majorRadius;
    if (isCircular(tol)) {
        if (!other.isCircular(tol))
            return false;
        // The axes of a circle may be turned freely within its plane, so centre, radius and
        // parallel normals settle the match and the axis directions are left out.
        if (!(m_center + m_majorAxis * other.m_majorRadius).isEqualTo(p, tol))
            return false;
        if (!normal().isParallelTo(other.normal(), tol))
            return false;
    } else {
        DnGeVector3d u = other.m_majorAxis * other.m_majorRadius;
        DnGeVector3d v = other.m_minorAxis * other.m_minorRadius;
        // An ellipse is unchanged when an axis is reversed. Each axis is first turned to the side
        // of its counterpart, after which comparing the two axis ends fixes shape and plane
        // together.
        if (u.dotProduct(m_majorAxis) < 0.0)
            u.negate();
        if (v.dotProduct(m_minorAxis) < 0.0)
            v.negate();
        if (!(other.m_center + u).isEqualTo(p, tol))
            return false;
        if (!(other.m_center + v).isEqualTo(m_center + m_minorAxis * m_minorRadius, tol))
            return false;
    }
    sameDirection = normal().dotProduct(other.normal()) > 0.0;
    return true;
}

// The order of the tests matters: an arc with one radius gone and almost no sweep is a point, so
// both point cases come before the segment case. typeCode is not written when the arc is sound.
bool DnGeImpEllipArc3d::isDegenerate(int& typeCode, const DnGeTol& tol) const
{
    const bool flat = is2dVariant();
    const bool majorGone = (m_center + m_majorAxis * m_majorRadius).isEqualTo(m_center, tol);
    const bool minorGone = (m_center + m_minorAxis * m_minorRadius).isEqualTo(m_center, tol);
    if (majorGone && minorGone) {
        typeCode = flat ? DnGeEntityId::kPosition2d : DnGeEntityId::kPosition3d;
        return true;
    }
    // The upper limit on the sweep keeps a full ellipse, whose ends also coincide, from being
    // taken for a point.
    if ((m_endParam - m_startParam) < kDnGeCollapsedSweep && startPoint().isEqualTo(endPoint(), tol)) {
        typeCode = flat ? DnGeEntityId::kPosition2d : DnGeEntityId::kPosition3d;
        return true;
    }
    if (majorGone || minorGone) {
        typeCode = flat ? DnGeEntityId::kLineSeg2d : DnGeEntityId::kLineSeg3d;
        return true;
    }
    return false;
}

bool DnGeImpEllipArc3d::isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const
{
    entity = nullptr;
    int code = 0;
    if (!isDegenerate(code, tol))
        return false;
    if (code == DnGeEntityId::kPosition3d || code == DnGeEntityId::kPosition2d) {
        // Inside a const method this pointer cannot convert to void*, so the expression does not
        // select the standard placement form but an operator new that is handed the arc. The
        // result is tested for null, and true is returned even then, so callers need to check
        // entity as well.
        auto* position = new (this) DnGeImpPosition3d(startPoint());
        if (position != nullptr)
            setVariantTypeCode(*position, DnGeEntityId::kPosition3d, DnGeEntityId::kPosition2d);
        entity = position;
        return true;
    }
    // A segment along the surviving axis: its extent is that of the ends, widened to the
    // axis's ends wherever the arc passes them.
    const bool majorGone = (m_center + m_majorAxis * m_majorRadius).isEqualTo(m_center, tol);
    const DnGeVector3d axis = majorGone ? m_minorAxis : m_majorAxis;
    const double r = majorGone ? m_minorRadius : m_majorRadius;
    // These are the ellipse angles of the two ends of the surviving axis: 0 and pi on the major
    // axis, plus and minus a quarter turn on the minor one. The angle offset is subtracted below
    // because isOn expects a curve parameter.
    const double plusAngle = majorGone ? 0.5 * kDnGePi : 0.0;
    const double minusAngle = majorGone ? -0.5 * kDnGePi : kDnGePi;
    double lo = (startPoint() - m_center).dotProduct(axis);
    double hi = lo;
    const double e = (endPoint() - m_center).dotProduct(axis);
    lo = std::fmin(lo, e);
    hi = std::fmax(hi, e);
    // With radii 5 and 0 and angles from 1 to 4, the arc's ends project to about 2.70 and -3.27,
    // but it passes pi on the way and reaches -5. The segment then runs from -5 to 2.70. Updating
    // both limits keeps this right for a negative radius too.
    if (isOn(plusAngle - m_angleOffset, tol)) {
        lo = std::fmin(lo, r);
        hi = std::fmax(hi, r);
    }
    if (isOn(minusAngle - m_angleOffset, tol)) {
        lo = std::fmin(lo, -r);
        hi = std::fmax(hi, -r);
    }
    auto* line = new (this) DnGeImpLinearEnt3d(m_center + axis * lo, m_center + axis * hi, true, true);
    if (line != nullptr)
        setVariantTypeCode(*line, DnGeEntityId::kLineSeg3d, DnGeEntityId::kLineSeg2d);
    entity = line;
    return true;
}

// Measures ---------------------------------------------------------------------------------

// Circles have the closed form |r| (t1 - t0): signed like the quadrature of the other curves,
// and right for reversed ranges and sweeps of more than a turn.
double DnGeImpEllipArc3d::length(double fromParam, double toParam, double tol) const
{
    if (isCircular(gDnGeDefaultTol))
        return std::fabs(m_majorRadius) * (toParam - fromParam);
    return DnGeImpCurve3d::length(fromParam, toParam, tol);
}

double DnGeImpEllipArc3d::paramAtLength(double fromParam, double length, bool forward, double tol) const
{
    if (!isCircular(gDnGeDefaultTol))
        return DnGeImpCurve3d::paramAtLength(fromParam, length, forward, tol);
    const double r = std::fabs(m_majorRadius);
    // A collapsed circle has no length to walk.
    if (!(r > 0.0))
        return fromParam;
    // Radius 5 and length 10 make a step of 2 radians. The result then goes through fitToArc, so
    // walking past the end does not hand back the raw sum.
    double t = forward ? fromParam + length / r : fromParam - length / r;
    fitToArc(t);
    return t;
}

// The area lies between the arc and its chord: the sector, half the product of the radii times the
// sweep, less the triangle to the centre. Radii 5 and 3 over half a turn give about 23.56. A
// reversed range gives a negative area, and beyond one turn area is left unwritten.
bool DnGeImpEllipArc3d::area(double fromParam, double toParam, double& area, const DnGeTol&) const
{
    const double x = toParam - fromParam;
    if (!std::isfinite(x) || std::fabs(x) > kDnGeTwoPi)
        return false;
    area = (x - std::sin(x)) * 0.5 * m_minorRadius * m_majorRadius;
    return true;
}

// Splitting and sampling -------------------------------------------------------------------

void DnGeImpEllipArc3d::getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const
{
    piece1 = nullptr;
    piece2 = nullptr;
    const DnGePoint3d p = evalPoint(param);
    double t = param;
    if (!shiftIntoRange(m_startParam, m_endParam, t, 0.0))
        return;
    // Cutting at an end would leave one piece without extent, so both pointers stay null, which is
    // how callers learn that no split took place.
    if (p.isEqualTo(startPoint(), gDnGeDefaultTol) || p.isEqualTo(endPoint(), gDnGeDefaultTol))
        return;
    DnGeImpEllipArc3d* first = copy(this);
    DnGeImpEllipArc3d* second = copy(this);
    // If one copy fails the other is released, so the caller receives two pieces or none. Deleting
    // a null pointer does nothing.
    if (first == nullptr || second == nullptr) {
        delete first;
        delete second;
        return;
    }
    // The shifted parameter is used, not the one passed in, so that both pieces stay inside the
    // original range and meet exactly at t.
    first->m_endParam = t;
    second->m_startParam = t;
    piece1 = first;
    piece2 = second;
}

// An arc of an ellipse does not cross itself, so the intervals are ignored and earlier results are
// cleared.
bool DnGeImpEllipArc3d::getSelfIntersections(const DnGeImpInterval&, const DnGeImpInterval&, const DnGeVector3d&,
                                             DnGeCurveCurveIntResults& results, const DnGeTol&) const
{
    results.clear();
    return false;
}

// Samples by rotating the radius vector and the tangent together, one fixed angle per span;
// the span angle keeps the sagitta of the larger radius within the asked chord tolerance.
void DnGeImpEllipArc3d::getSamplePoints(double fromParam, double toParam, double chordTol, DnGeImpPointOnCurve3d&,
                                        DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params,
                                        DnGeArray<DnGeVector3d>* firstDerivs,
                                        DnGeArray<DnGeVector3d>* secondDerivs) const
{
    const DnGeVector3d a = m_majorAxis * m_majorRadius;
    if (a.isZeroLength(gDnGeDefaultTol))
        return;
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return;
    const DnGeVector3d b = m_minorAxis * m_minorRadius;
    const double radius = std::fmax(std::fabs(m_majorRadius), std::fabs(m_minorRadius));

    // A tolerance that is negative, NaN or larger than the diameter is replaced by half the
    // radius, which also keeps the ratio within the domain of acos apart from rounding.
    double h = chordTol;
    if (!(h >= 0.0 && h <= 2.0 * radius))
        h = radius * 0.5;
    double ratio = (radius - h) / radius;
    ratio = ratio < -1.0 ? -1.0 : (ratio > 1.0 ? 1.0 : ratio);
    const double half = std::acos(ratio);
    // Radius 5 and tolerance 0.1 give a ratio of 0.98, a half angle of about 0.200 and a step of
    // about 0.401 unless the cap is smaller. A full turn is then 15.68 steps, rounded up to 16
    // spans and 17 points.
    const double step = std::fmin(2.0 * half, kDnGeMaxSampleStep);
    const double spans = (toParam - fromParam) / step;
    int k = INT_MIN;
    // Converting a double outside the range of int is undefined, so the limits are tested first. A
    // zero tolerance makes the step zero and fails this test, and k then stays negative.
    if (std::isfinite(spans) && spans > static_cast<double>(INT_MIN) && spans < static_cast<double>(INT_MAX)) {
        k = static_cast<int>(spans);
    }
    // Adding one rounds up, so a span does not exceed the step. A negative k, which a range
    // reversed by a step or more also gives, selects the maximum number of spans, and dt then
    // carries the direction.
    const int n = (k >= 0 && k < kDnGeMaxSampleSpans) ? k + 1 : kDnGeMaxSampleSpans;
    const double dt = (toParam - fromParam) / n;

    points.setLogicalLength(n + 1);
    params.setLogicalLength(n + 1);
    if (firstDerivs != nullptr)
        firstDerivs->setLogicalLength(n + 1);
    if (secondDerivs != nullptr)
        secondDerivs->setLogicalLength(n + 1);
    // The lengths are read back because growing an array may fail. All arrays are then emptied
    // together, so a caller does not see points without matching parameters or derivatives.
    if (points.length() != n + 1 || params.length() != n + 1 ||
        (firstDerivs != nullptr && firstDerivs->length() != n + 1) ||
        (secondDerivs != nullptr && secondDerivs->length() != n + 1)) {
        points.setLogicalLength(0);
        params.setLogicalLength(0);
        if (firstDerivs != nullptr)
            firstDerivs->setLogicalLength(0);
        if (secondDerivs != nullptr)
            secondDerivs->setLogicalLength(0);
        return;
    }

    const double theta0 = fromParam + m_angleOffset;
    DnGeVector3d v = a * std::cos(theta0) + b * std::sin(theta0);
    DnGeVector3d d = b * std::cos(theta0) - a * std::sin(theta0);
    const double c = std::cos(dt);
    const double s = std::sin(dt);
    double t = fromParam;
    for (int i = 0; i <= n; ++i) {
        if (i > 0) {
            t += dt;
            // Both new vectors are built from the old pair before either is replaced; overwriting
            // v first would spoil d. The recurrence holds for unequal radii as well, since v and d
            // are fixed combinations of a and b and only the angle advances.
            const DnGeVector3d v2 = v * c + d * s;
            const DnGeVector3d d2 = d * c - v * s;
            v = v2;
            d = d2;
        }
        points[i] = m_center + v;
        params[i] = t;
        if (firstDerivs != nullptr)
            (*firstDerivs)[i] = d;
        // Differentiating a cos t + b sin t twice returns its negative, so the second derivative
        // needs no vector of its own.
        if (secondDerivs != nullptr)
            (*secondDerivs)[i] = -v;
    }
}
