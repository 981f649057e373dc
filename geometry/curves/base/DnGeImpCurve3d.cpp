/*
 * Answers nearest-point and distance queries by reduction. A distance is measured between the
 * points a closestPointTo finds, and the curve and point forms of closestPointTo run
 * getClosestPointTo on scratch records and read the points back. A class that overrides the record
 * form therefore changes the point and distance answers too. Surface queries go the other way: the
 * surface does the search with this curve as its argument. The remaining bodies are neutral
 * defaults, the type-code test and a walk over links to find an offset's base.
 */
#include "geometry/curves/base/DnGeImpCurve3d.h"

#include "geometry/curves/base/DnGeCurve3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeImpPointOnSurface.h"
#include "geometry/kernel/DnGeImpSurface.h"
#include "geometry/kernel/DnGeKernelConstants.h"

// The cast is unchecked, so it holds only while the handle carries a curve implementation.
DnGeImpCurve3d* DnGeCurve3d::curveImpl() const { return static_cast<DnGeImpCurve3d*>(impl()); }

DnGeImpCurve3d::DnGeImpCurve3d() { setStoredCode(DnGeEntityId::kCurve3d); }

DnGeImpCurve3d::DnGeImpCurve3d(const DnGeImpCurve3d& other) = default;

DnGeImpCurve3d& DnGeImpCurve3d::operator=(const DnGeImpCurve3d& other)
{
    DnGeImpEntity3d::operator=(other);
    return *this;
}

DnGeImpCurve3d::~DnGeImpCurve3d() = default;

bool DnGeImpCurve3d::isKindOf(int code, bool useStored) const
{
    // A negative stored code marks the 2-d variant, which then answers to kCurve2d and not to
    // kCurve3d here. Without useStored the sign is ignored, so both variants answer to kCurve3d.
    if (useStored) {
        if (code == (storedCode() < 0 ? DnGeEntityId::kCurve2d : DnGeEntityId::kCurve3d))
            return true;
    } else if (code == DnGeEntityId::kCurve3d) {
        return true;
    }
    return DnGeImpEntity3d::isKindOf(code, useStored);
}

bool DnGeImpCurve3d::isOn(const DnGePoint3d& point, const DnGeTol& tol) const
{
    double param = 0.0;
    return isOn(point, param, tol);
}

void DnGeImpCurve3d::attachAs2d(DnGeEntity2d*) {}

void DnGeImpCurve3d::attachAs3d(DnGeEntity3d*) {}

double DnGeImpCurve3d::distanceTo(const DnGeImpSurface& surface, const DnGeTol& tol) const
{
    DnGePoint3d onSurface;
    const DnGePoint3d onCurve = closestPointTo(surface, onSurface, tol);
    return onCurve.distanceTo(onSurface);
}

double DnGeImpCurve3d::distanceTo(const DnGeImpCurve3d& curve, const DnGeTol& tol) const
{
    DnGePoint3d onOther;
    const DnGePoint3d onThis = closestPointTo(curve, onOther, tol);
    return onThis.distanceTo(onOther);
}

double DnGeImpCurve3d::distanceTo(const DnGePoint3d& point, const DnGeTol& tol) const
{
    return closestPointTo(point, tol).distanceTo(point);
}

DnGePoint3d DnGeImpCurve3d::closestPointTo(const DnGeImpSurface& surface, DnGePoint3d& pointOnSurface,
                                           const DnGeTol& tol) const
{
    DnGePoint3d onCurve;
    // The roles swap: the surface returns its own point and writes the curve's point to the
    // argument. A surface body that called back into this method would recurse without end.
    pointOnSurface = surface.closestPointTo(*this, onCurve, tol);
    return onCurve;
}

DnGePoint3d DnGeImpCurve3d::closestPointTo(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                                           const DnGeTol& tol) const
{
    DnGeImpPointOnCurve3d onThis;
    DnGeImpPointOnCurve3d onOther;
    getClosestPointTo(curve, onThis, onOther, tol);
    // The records start without a curve or parameter, so their points mean something only after
    // the search has set them.
    pointOnCurve = onOther.point();
    return onThis.point();
}

DnGePoint3d DnGeImpCurve3d::closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const
{
    DnGeImpPointOnCurve3d onThis;
    getClosestPointTo(point, onThis, tol);
    return onThis.point();
}

void DnGeImpCurve3d::getClosestPointTo(const DnGeImpSurface& surface, DnGeImpPointOnCurve3d& pointOnCurve,
                                       DnGeImpPointOnSurface& pointOnSurface, const DnGeTol& tol) const
{
    surface.getClosestPointTo(*this, pointOnCurve, pointOnSurface, tol);
}

DnGePoint3d DnGeImpCurve3d::projClosestPointTo(const DnGeImpCurve3d& curve, const DnGeVector3d& direction,
                                               DnGePoint3d& pointOnCurve, const DnGeTol& tol) const
{
    DnGeImpPointOnCurve3d onThis;
    DnGeImpPointOnCurve3d onOther;
    getProjClosestPointTo(curve, direction, onThis, onOther, tol);
    pointOnCurve = onOther.point();
    return onThis.point();
}

DnGePoint3d DnGeImpCurve3d::projClosestPointTo(const DnGePoint3d& point, const DnGeVector3d& direction,
                                               const DnGeTol& tol) const
{
    DnGeImpPointOnCurve3d onThis;
    getProjClosestPointTo(point, direction, onThis, tol);
    return onThis.point();
}

// Callers must be ready for null, which here stands for "no projection known" whatever the plane
// or direction.
DnGeImpEntity3d* DnGeImpCurve3d::project(const DnGeImpPlanarEnt&, const DnGeVector3d&, const DnGeTol&) const
{
    return nullptr;
}

DnGeImpCurve3d* DnGeImpCurve3d::exactOffsetBaseCurve() const
{
    for (DnGeLink* l = findLink(kDnGeLinkExactOffsetCurve); l != nullptr;
         l = findNextLink(l, kDnGeLinkExactOffsetCurve)) {
        // This curve can also be the second object of such a link, as the base of another offset;
        // those links are passed over. The first link that starts here decides, even when its
        // answer is null.
        if (l->firstObject() == this) {
            DnGeImpObject* base = l->secondObject();
            // The kind test is what makes the downcast valid. Passing false lets a 2-d variant
            // through as well.
            if (base != nullptr && base->isKindOf(DnGeEntityId::kCurve3d, false))
                return static_cast<DnGeImpCurve3d*>(base);
            return nullptr;
        }
    }
    return nullptr;
}

void DnGeImpCurve3d::setPointOnCurve(DnGeImpPointOnCurve3d& record, double t, const DnGePoint3d& p)
{
    record.setParameterAndPoint(t, p);
}
