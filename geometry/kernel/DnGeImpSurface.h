#pragma once
// Base of the library's surfaces. Adds a normal-reversed flag and the surface operations,
// which continue the entity's virtual order from slot 18:
//   18 paramOf, 19 isOn(point, uv&, tol), 25 closestPointTo(point), 31 distanceTo(point),
//   32 isNormalReversed, 33 reverseNormal, 34 getEnvelope, 35 getNaturalEnvelope,
//   36 setEnvelope, 37 isClosedInU, 38 isClosedInV, 39 evalPoint, 40 evaluate,
//   41 evaluateNormal.

#include <cstdint>

#include "geometry/kernel/DnGeImpEntity3d.h"
#include "geometry/kernel/DnGeInterval.h"
#include "geometry/kernel/DnGeSurfaceEvalRecord.h"
#include "geometry/kernel/DnGeVector2d.h"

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
    virtual DnGePoint3d closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const = 0;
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
