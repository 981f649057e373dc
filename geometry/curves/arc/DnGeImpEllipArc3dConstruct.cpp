// Operations of the elliptical arc that construct: the offset of a circle, the projection
// onto a plane, the lifting of a projected point back onto the arc, and the bounding block.

#include <cmath>
#include <new>

#include "geometry/curves/arc/DnGeEllipArcConstants.h"
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/numerics/NmTrigEquation.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMath.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

// Below this share of g11 g22 the Gram determinant of the projected axes counts as zero: the
// arc is seen edge-on.
constexpr double kEdgeOnGram = 1e-12;

// Parallel projection onto a plane along a direction that is not parallel to it; x' = x - dir
// ((x - origin) . n) / (dir . n).
DnGeMatrix3d projectionMatrix(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction)
{
    DnGeMatrix3d m;
    const DnGeVector3d n = plane.normal();
    const double dn = direction.dotProduct(n);
    if (!(std::fabs(dn) > 0.0))
        return m;
    const double shift = plane.pointOnPlane().asVector().dotProduct(n) / dn;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m(i, j) = (i == j ? 1.0 : 0.0) - direction[i] * n[j] / dn;
        m(i, 3) = direction[i] * shift;
    }
    return m;
}

// The axis-aligned box of two corners grown by the block margin on every side. Grown here
// rather than by expandBy, which turns a flat box's zero edge into an arbitrary normal
// whose sign the box test does not expect.
void setGrownBox(DnGeImpBoundBlock3d& block, const DnGePoint3d& p1, const DnGePoint3d& p2)
{
    DnGePoint3d lo(std::fmin(p1.x, p2.x), std::fmin(p1.y, p2.y), std::fmin(p1.z, p2.z));
    DnGePoint3d hi(std::fmax(p1.x, p2.x), std::fmax(p1.y, p2.y), std::fmax(p1.z, p2.z));
    const DnGeVector3d grow(kDnGeArcBlockGrowth, kDnGeArcBlockGrowth, kDnGeArcBlockGrowth);
    block.set(lo - grow, hi + grow);
}

} // namespace

// Offset -------------------------------------------------------------------------------------

DnGeImpCurve3d* DnGeImpEllipArc3d::offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                                          DnGeArray<double>* rangesB, int joinKind, const DnGeTol& tol) const
{
    if (!isCircular(tol))
        return DnGeImpCurve3d::offset(distance, planeNormal, rangesA, rangesB, joinKind, tol);
    if (!std::isfinite(distance))
        return nullptr;
    const DnGeVector3d w = planeNormal.normal(gDnGeDefaultTol).crossProduct(m_minorAxis) * (-distance);
    if (rangesA != nullptr && rangesB != nullptr) {
        rangesA->setLogicalLength(0);
        rangesB->setLogicalLength(0);
    }
    DnGeImpEllipArc3d* result = copy(this);
    if (result == nullptr)
        return nullptr;
    const double sign = normal().dotProduct(planeNormal) < 0.0 ? -1.0 : 1.0;
    double r = m_majorRadius - distance * sign;
    if (r < 0.0 && !(m_majorAxis * m_majorRadius).isEqualTo(w, tol)) {
        // Past the centre the circle comes out on the other side, running the other way.
        r = -r;
        result->m_majorAxis.negate();
        result->m_minorAxis.negate();
        if (rangesA != nullptr && rangesB != nullptr) {
            rangesA->append(m_startParam);
            rangesB->append(m_endParam);
        }
    }
    // An offset onto the centre collapses the circle to a point. The operation answers curves,
    // so it answers the circle of radius 0, whose isDegenerate gives the position.
    if ((m_majorAxis * m_majorRadius).isEqualTo(w, tol))
        r = 0.0;
    result->m_majorRadius = r;
    result->m_minorRadius = r;
    // The link does not hold the copy: the caller owns it.
    result->addLink(const_cast<DnGeImpEllipArc3d*>(this), kDnGeLinkExactOffsetCurve);
    return result;
}

// Projection ---------------------------------------------------------------------------------

DnGeImpEntity3d* DnGeImpEllipArc3d::project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                                            const DnGeTol& tol) const
{
    // A direction within the plane projects nothing.
    if (!(std::fabs(direction.dotProduct(plane.normal())) > 0.0))
        return nullptr;
    const DnGeMatrix3d m = projectionMatrix(plane, direction);
    int code = 0;
    if (isDegenerate(code, tol)) {
        if (code == DnGeEntityId::kPosition3d || code == DnGeEntityId::kPosition2d) {
            auto* position = new (this) DnGeImpPosition3d(m * m_center);
            if (position != nullptr)
                setVariantTypeCode(*position, DnGeEntityId::kPosition3d, DnGeEntityId::kPosition2d);
            return position;
        }
        DnGeImpEntity3d* entity = nullptr;
        if (!isDegenerate(entity, tol) || entity == nullptr)
            return nullptr;
        DnGeImpEntity3d* projected = nullptr;
        if (entity->isKindOf(DnGeEntityId::kCurve3d, false)) {
            projected = static_cast<DnGeImpCurve3d*>(entity)->project(plane, direction, tol);
        }
        delete entity;
        return projected;
    }

    const DnGeVector3d n = normal();
    const DnGeVector3d a = m_majorAxis * m_majorRadius;
    const DnGeVector3d b = m_minorAxis * m_minorRadius;
    if (direction.isPerpendicularTo(n, tol)) {
        // Seen edge-on: a segment between the extremes of the ellipse across the direction.
        const DnGeVector3d w = direction.crossProduct(n);
        const double wa = w.dotProduct(a), wb = w.dotProduct(b);
        const DnGeVector3d u = -(a * wa + b * wb) / std::sqrt(wa * wa + wb * wb);
        const DnGePoint3d e1 = m_center + u;
        const DnGePoint3d e2 = m_center - u;
        DnGePoint3d p1 = m * e1, p2 = m * e2;
        const DnGePoint3d ps = m * startPoint(), pe = m * endPoint();
        if (!isWithinInterval(e1, tol))
            p1 = pe.distanceTo(p1) <= ps.distanceTo(p1) ? pe : ps;
        if (!isWithinInterval(e2, tol))
            p2 = pe.distanceTo(p2) <= ps.distanceTo(p2) ? pe : ps;
        auto* line = new (this) DnGeImpLinearEnt3d(p1, p2, true, true);
        if (line != nullptr)
            setVariantTypeCode(*line, DnGeEntityId::kLineSeg3d, DnGeEntityId::kLineSeg2d);
        return line;
    }

    // The projected conjugate semi-diameters, turned to the principal axes of the image.
    DnGeVector3d pa = a;
    DnGeVector3d pb = b;
    pa.transformBy(m);
    pb.transformBy(m);
    const double tolV = tol.equalVector();
    // The equation is homogeneous in the axes: measured against their size, its tolerance
    // means the same for an arc of any radius.
    const double size = pa.dotProduct(pa) + pb.dotProduct(pb);
    const double g = size > 0.0 ? pa.dotProduct(pb) / size : 0.0;
    const double h = size > 0.0 ? (pb.dotProduct(pb) - pa.dotProduct(pa)) / size : 0.0;
    // The part of minor perpendicular to major, at minor's length.
    const auto squareUp = [](DnGeVector3d& minor, const DnGeVector3d& major) {
        minor = major.crossProduct(minor).crossProduct(major).normal(gDnGeDefaultTol) * minor.length();
    };
    if (!pa.isPerpendicularTo(pb, tol) && std::fabs(g) < tolV && std::fabs(h) < tolV)
        squareUp(pb, pa);
    DnGeVector3d u = pa, v = pb;
    bool solved = false;
    if (!pa.isPerpendicularTo(pb, tol)) {
        NmVector cosines, sines;
        NmTrigEquation(g, h, -g, 0.0, 0.0, 0.0, tolV).solveCosSin(cosines, sines);
        if (cosines.size() > 0) {
            u = pa * cosines[0] + pb * sines[0];
            v = pb * cosines[0] - pa * sines[0];
            solved = true;
        }
    }
    DnGeVector3d major = u, minor = v;
    const double lu = u.length(), lv = v.length();
    if (lv > lu || (lv == lu && !solved)) {
        major = v;
        minor = u;
    }
    // The image keeps the arc's direction of travel: that of the projected axes, which a
    // projection onto a plane leaning away from the arc's normal reverses against it.
    if (major.crossProduct(minor).dotProduct(pa.crossProduct(pb)) < 0.0)
        minor.negate();
    if (!major.isPerpendicularTo(minor, tol))
        squareUp(minor, major);

    auto* arc = new (this) DnGeImpEllipArc3d(m * m_center, major, minor, major.length(), minor.length());
    if (arc == nullptr)
        return nullptr;
    setVariantTypeCode(*arc, DnGeEntityId::kEllipArc3d, 16);
    arc->setAngles(m_startParam, m_endParam, true);
    const double phase = arc->paramOf(m * (m_center + a), gDnGeDefaultTol) + m_angleOffset;
    arc->m_angleOffset = std::remainder(phase, kDnGeTwoPi);
    const double rMajor = major.length();
    if ((minor.normal(gDnGeDefaultTol) * rMajor).isEqualTo(minor, tol) &&
        const_cast<DnGeImpEllipArc3d*>(this)->wrapper(false) != nullptr) {
        arc->setStoredCode(is2dVariant() ? -10 : 11);
    }
    return arc;
}

// Lifting ------------------------------------------------------------------------------------

bool DnGeImpEllipArc3d::liftPoint(const DnGePoint3d& point, const DnGeMatrix3d& projection,
                                  const DnGeVector3d& direction, DnGeImpPointOnCurve3d& pointOnCurve,
                                  const DnGeTol& tol) const
{
    const DnGePoint3d k = projection * m_center;
    DnGeVector3d a = m_majorAxis;
    DnGeVector3d b = m_minorAxis;
    a.transformBy(projection);
    b.transformBy(projection);
    a *= m_majorRadius;
    b *= m_minorRadius;
    const DnGeVector3d d = point - k;
    const double g11 = a.dotProduct(a), g12 = a.dotProduct(b), g22 = b.dotProduct(b);
    const double p1 = a.dotProduct(d), p2 = b.dotProduct(d);
    const double det = g12 * g12 - g22 * g11;
    if ((k + a).isEqualTo(k, tol) || (k + b).isEqualTo(k, tol) || !(std::fabs(det) > kEdgeOnGram * g11 * g22)) {
        // Seen edge-on, the projected axes are parallel (or one vanishes) and cannot be solved
        // for the angle: the arc points over the given one lie on the line through it along
        // the direction.
        const DnGeImpLinearEnt3d ray(point, direction, false, false);
        int count = 0;
        DnGePoint3d x1, x2;
        bool tangent = false;
        if (!intersectLine(ray, count, x1, x2, tangent, tol))
            return false;
        pointOnCurve.setCurve(this);
        pointOnCurve.setParameter(paramOf(x1, gDnGeDefaultTol));
        return true;
    }
    double c = (p2 * g12 - p1 * g22) / det;
    const double s = (p1 * g12 - p2 * g11) / det;
    c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    double t = std::acos(c);
    if (s < 0.0)
        t = -t;
    pointOnCurve.setCurve(this);
    pointOnCurve.setParameter(t - m_angleOffset);
    return point.isEqualTo(projection * pointOnCurve.point(), tol);
}

void DnGeImpEllipArc3d::liftProjectedPoint(const DnGeImpPointOnCurve3d& projected, const DnGeImpPlanarEnt& plane,
                                           const DnGeVector3d& direction, DnGeImpPointOnCurve3d& pointOnCurve,
                                           const DnGeTol& tol) const
{
    if (!(std::fabs(direction.dotProduct(plane.normal())) > 0.0))
        return;
    liftPoint(projected.point(), projectionMatrix(plane, direction), direction, pointOnCurve, tol);
}

// Bounding block -----------------------------------------------------------------------------

DnGeImpBoundBlock3d& DnGeImpEllipArc3d::boundBlock(DnGeImpBoundBlock3d& block, int, const DnGeImpInterval& interval,
                                                   bool keepOriented) const
{
    // Worked out on a copy over the asked interval, so that a query changes nothing here.
    DnGeImpEllipArc3d arc(*this);
    const DnGeImpInterval own(m_startParam, m_endParam, kDnGeIntervalTolerance);
    if (!(interval == own)) {
        double lower = 0.0, upper = 0.0;
        interval.getBounds(lower, upper);
        arc.m_startParam = lower;
        arc.m_endParam = upper >= lower ? upper : lower;
    }
    const DnGePoint3d s = arc.startPoint();
    const DnGePoint3d e = arc.endPoint();
    const DnGeVector3d a = arc.m_majorAxis * arc.m_majorRadius;
    const DnGeVector3d b = arc.m_minorAxis * arc.m_minorRadius;
    const DnGeVector3d n = arc.normal();
    const DnGePoint3d& k = arc.m_center;

    int code = 0;
    if (arc.isDegenerate(code, gDnGeDefaultTol)) {
        if (keepOriented) {
            block.set(k - a - b, a * 2.0, b * 2.0, DnGeVector3d::kZero);
        } else {
            DnGePoint3d lo = s, hi = e;
            DnGeImpEntity3d* entity = nullptr;
            // A flattened arc covers a segment that its ends alone may not span.
            if (code != DnGeEntityId::kPosition3d && code != DnGeEntityId::kPosition2d &&
                arc.isDegenerate(entity, gDnGeDefaultTol) && entity != nullptr) {
                const auto* line = static_cast<const DnGeImpLinearEnt3d*>(entity);
                lo = line->evalPoint(0.0);
                hi = line->evalPoint(1.0);
            }
            delete entity;
            setGrownBox(block, lo, hi);
            return block;
        }
    } else if (!keepOriented) {
        DnGePoint3d lo(std::fmin(s.x, e.x), std::fmin(s.y, e.y), std::fmin(s.z, e.z));
        DnGePoint3d hi(std::fmax(s.x, e.x), std::fmax(s.y, e.y), std::fmax(s.z, e.z));
        for (int i = 0; i < 3; ++i) {
            DnGeVector3d axis;
            axis[i] = 1.0;
            if (n.isParallelTo(axis, gDnGeDefaultTol))
                continue;
            const double r = std::sqrt(a[i] * a[i] + b[i] * b[i]);
            if (!(r > 0.0))
                continue;
            const DnGeVector3d offset = (a * a[i] + b * b[i]) / r;
            for (const DnGePoint3d& x : {k + offset, k - offset}) {
                if (!arc.isWithinInterval(x, gDnGeDefaultTol))
                    continue;
                lo[i] = std::fmin(lo[i], x[i]);
                hi[i] = std::fmax(hi[i], x[i]);
            }
        }
        setGrownBox(block, lo, hi);
        return block;
    } else if (arc.isClosed(gDnGeDefaultTol)) {
        block.set(k - a - b, a * 2.0, b * 2.0, DnGeVector3d::kZero);
    } else {
        // Oriented along the chord: from the chord line to the farthest point of the bulge,
        // between the extremes of the arc along the chord.
        const DnGeVector3d delta = e - s;
        const auto extreme = [&](const DnGeVector3d& along) {
            const double pa = along.dotProduct(a), pb = along.dotProduct(b);
            return (a * pa + b * pb) / std::sqrt(pa * pa + pb * pb);
        };
        const DnGeVector3d across = delta.crossProduct(n).normal(gDnGeDefaultTol);
        const DnGeVector3d w = extreme(across);
        DnGePoint3d far = k - w;
        if (!arc.isWithinInterval(far, gDnGeDefaultTol))
            far = k + w;
        const DnGeVector3d wd = extreme(delta);
        DnGePoint3d x1 = k - wd, x2 = k + wd;
        if (x2.asVector().dotProduct(delta) < x1.asVector().dotProduct(delta))
            std::swap(x1, x2);
        const double dd = delta.dotProduct(delta);
        const auto ontoLine = [&](const DnGePoint3d& p, const DnGePoint3d& through) {
            return through + delta * ((p - through).dotProduct(delta) / dd);
        };
        x1 = arc.isWithinInterval(x1, gDnGeDefaultTol) ? ontoLine(x1, s) : s;
        x2 = arc.isWithinInterval(x2, gDnGeDefaultTol) ? ontoLine(x2, s) : e;
        block.set(x1, x2 - x1, ontoLine(x1, far) - x1, DnGeVector3d::kZero);
    }
    block.expandBy(kDnGeArcBlockGrowth);
    return block;
}
