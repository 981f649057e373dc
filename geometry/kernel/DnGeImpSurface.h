#pragma once
// Base of the library's surfaces. Adds a normal-reversed flag and the surface operations,
// which continue the entity's virtual order from slot 18:
//   18 paramOf, 19 isOn(point, uv&, tol), 20 getBoundaryCurves, 21 and 22
//   closestPointOnBoundary (point, curve), 23 to 25 closestPointTo (surface, curve, point),
//   26 to 28 getClosestPointTo (surface, curve, point), 29 to 31 distanceTo (surface, curve,
//   point),
//   32 isNormalReversed, 33 reverseNormal, 34 getEnvelope, 35 getNaturalEnvelope,
//   36 setEnvelope, 37 isClosedInU, 38 isClosedInV, 39 evalPoint, 40 evaluate,
//   41 evaluateNormal.

#include <cstdint>

#include "geometry/kernel/DnGeImpEntity3d.h"
#include "geometry/kernel/DnGeInterval.h"
#include "geometry/kernel/DnGeSurfaceEvalRecord.h"
#include "geometry/kernel/DnGeVector2d.h"

class DnGeImpCurve3d;
class DnGeImpLinearEnt3d;
class DnGeImpPointOnCurve3d;
class DnGeImpPointOnSurface;

class DnGeImpSurface : public DnGeImpEntity3d {
public:
    explicit DnGeImpSurface(bool reversed = false);
    DnGeImpSurface(const DnGeImpSurface& other);
    DnGeImpSurface& operator=(const DnGeImpSurface& other);

    bool isKindOf(int code, bool useStored) const override;
    // Same object, or same shape code, same orientation and equal envelopes.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    bool isOn(const DnGePoint3d& point, const DnGeTol& tol) const override;

    virtual DnGePoint2d paramOf(const DnGePoint3d& point, const DnGeTol& tol) const = 0;
    // The point lies on the surface within its envelope; its parameters go out.
    virtual bool isOn(const DnGePoint3d& point, DnGePoint2d& uv, const DnGeTol& tol) const;
    // Sets the caller's four lines to the bounded sides (v lower, u upper, v upper, u lower,
    // walking round the boundary); a missing side's pointer becomes null. True when at least
    // one side exists.
    virtual bool getBoundaryCurves(DnGeImpLinearEnt3d* lines[4]) const = 0;
    // Nearest point on the bounded sides to the point, or to the curve (whose matching point
    // goes out); a later side wins only when strictly nearer.
    virtual DnGePoint3d closestPointOnBoundary(const DnGePoint3d& point, const DnGeTol& tol) const;
    virtual DnGePoint3d closestPointOnBoundary(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                                               const DnGeTol& tol) const;
    // Closest point on this surface; the other entity's closest point goes out.
    virtual DnGePoint3d closestPointTo(const DnGeImpSurface& surface, DnGePoint3d& pointOnOther,
                                       const DnGeTol& tol) const;
    virtual DnGePoint3d closestPointTo(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                                       const DnGeTol& tol) const;
    virtual DnGePoint3d closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const = 0;
    // Parametric forms; the surface base does nothing.
    virtual void getClosestPointTo(const DnGeImpSurface& surface, DnGeImpPointOnSurface& pointOnThis,
                                   DnGeImpPointOnSurface& pointOnOther, const DnGeTol& tol) const;
    virtual void getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnCurve,
                                   DnGeImpPointOnSurface& pointOnSurface, const DnGeTol& tol) const;
    virtual void getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnSurface& pointOnSurface,
                                   const DnGeTol& tol) const;
    virtual double distanceTo(const DnGeImpSurface& surface, const DnGeTol& tol) const;
    virtual double distanceTo(const DnGeImpCurve3d& curve, const DnGeTol& tol) const;
    virtual double distanceTo(const DnGePoint3d& point, const DnGeTol& tol) const;
    virtual bool isNormalReversed() const;
    virtual void reverseNormal();
    virtual void getEnvelope(DnGeImpInterval& uInterval, DnGeImpInterval& vInterval) const = 0;
    virtual void getNaturalEnvelope(DnGeImpInterval& uInterval, DnGeImpInterval& vInterval) const = 0;
    virtual void setEnvelope(const DnGeImpInterval& uInterval, const DnGeImpInterval& vInterval) = 0;
    virtual bool isClosedInU() const = 0;
    virtual bool isClosedInV() const = 0;
    virtual DnGePoint3d evalPoint(double u, double v) const = 0;
    // Fills the record at its (u, v) up to the order (all orders when allOrders is set).
    virtual void evaluate(int order, DnGeSurfaceEvalRecord& record, bool allOrders) const = 0;
    virtual void evaluateNormal(DnGeSurfaceEvalRecord& record) const = 0;

protected:
    void setNormalReversed(bool reversed);

private:
    static constexpr std::uint16_t kReversed = 1;
    std::uint16_t m_surfaceFlags = 0;
};
