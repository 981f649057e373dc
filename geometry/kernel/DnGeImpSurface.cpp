/*
 * Provides what surfaces have in common: kind and equality tests, the on-surface test, distance,
 * and the normal's orientation. The geometric answers are built on paramOf, evalPoint, getEnvelope
 * and closestPointTo. Orientation is one bit of m_surfaceFlags, and copying or assigning transfers
 * that bit alone.
 */
#include "geometry/kernel/DnGeImpSurface.h"

DnGeImpSurface::DnGeImpSurface(bool reversed) : m_surfaceFlags(reversed ? kReversed : 0)
{
    setStoredCode(DnGeEntityId::kSurface);
}

DnGeImpSurface::DnGeImpSurface(const DnGeImpSurface& other)
    : DnGeImpEntity3d(other), m_surfaceFlags(other.m_surfaceFlags & kReversed)
{
}

DnGeImpSurface& DnGeImpSurface::operator=(const DnGeImpSurface& other)
{
    if (this != &other) {
        DnGeImpEntity3d::operator=(other);
        // The object's other flag bits are kept and only the orientation is taken over. The cast
        // is needed because the bit operations yield an int.
        m_surfaceFlags = static_cast<std::uint16_t>((m_surfaceFlags & ~kReversed) | (other.m_surfaceFlags & kReversed));
    }
    return *this;
}

bool DnGeImpSurface::isKindOf(int code, bool useStored) const
{
    if (code == DnGeEntityId::kSurface)
        return true;
    return DnGeImpEntity3d::isKindOf(code, useStored);
}

bool DnGeImpSurface::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol&) const
{
    if (&other == this)
        return true;
    if (!other.isKindOf(DnGeEntityId::kSurface, false))
        return false;
    const auto& surface = static_cast<const DnGeImpSurface&>(other);
    if (type(true) != surface.type(true) || isNormalReversed() != surface.isNormalReversed())
        return false;
    // Only type, orientation and parameter range are compared here, and the caller's tolerance is
    // not used. Two surfaces of one type with different shapes but the same range pass this test.
    DnGeImpInterval u1(1e-12), v1(1e-12), u2(1e-12), v2(1e-12);
    getEnvelope(u1, v1);
    surface.getEnvelope(u2, v2);
    // Set again so that the comparison uses 1e-12 whatever tolerance getEnvelope left in the
    // intervals.
    u1.setTolerance(1e-12);
    v1.setTolerance(1e-12);
    return u1 == u2 && v1 == v2;
}

bool DnGeImpSurface::isOn(const DnGePoint3d& point, const DnGeTol& tol) const
{
    DnGePoint2d uv;
    return isOn(point, uv, tol);
}

bool DnGeImpSurface::isOn(const DnGePoint3d& point, DnGePoint2d& uv, const DnGeTol& tol) const
{
    // uv is written even when the answer is false, and it keeps the value from before clamping.
    uv = paramOf(point, tol);
    const DnGePoint3d onSurface = evalPoint(uv.x, uv.y);
    if (!point.isEqualTo(onSurface, tol))
        return false;
    DnGeImpInterval uInterval(1e-12), vInterval(1e-12);
    getEnvelope(uInterval, vInterval);
    double u = uv.x, v = uv.y;
    bool clamped = false;
    // Moves a parameter to the nearest bound of its interval; an unbounded side never clamps.
    auto clamp = [&clamped](const DnGeImpInterval& interval, double& value) {
        if (interval.isBoundedBelow() && value < interval.lowerBound()) {
            value = interval.lowerBound();
            clamped = true;
        }
        if (interval.isBoundedAbove() && value > interval.upperBound()) {
            value = interval.upperBound();
            clamped = true;
        }
    };
    clamp(uInterval, u);
    clamp(vInterval, v);
    if (!clamped)
        return true;
    // A parameter outside the range is accepted if the boundary point is within tol. For a plane
    // with unit axes and u in 0 to 1, u = 1.5 is clamped to 1, and the points lie 0.5 apart, so a
    // smaller tol rejects it.
    return evalPoint(u, v).isEqualTo(onSurface, tol);
}

double DnGeImpSurface::distanceTo(const DnGePoint3d& point, const DnGeTol& tol) const
{
    return point.distanceTo(closestPointTo(point, tol));
}

bool DnGeImpSurface::isNormalReversed() const { return (m_surfaceFlags & kReversed) != 0; }

void DnGeImpSurface::reverseNormal()
{
    // Toggles the bit, so a second call restores the orientation; setNormalReversed gives the same
    // state however often it is repeated.
    m_surfaceFlags ^= kReversed;
    notifyModified();
}

void DnGeImpSurface::setNormalReversed(bool reversed)
{
    if (reversed)
        m_surfaceFlags |= kReversed;
    else
        m_surfaceFlags = static_cast<std::uint16_t>(m_surfaceFlags & ~kReversed);
}
