#pragma once
// Public handle of a planar entity; its queries forward to the implementation. A handle
// without an implementation (after a failed allocation) answers zero values.

#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeSurface.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGeImpPlanarEnt;

class DnGePlanarEnt : public DnGeSurface {
public:
    DnGePlanarEnt() = default;

    DnGeVector3d normal() const;
    DnGePoint3d pointOnPlane() const;
    // Origin and the two axes as stored.
    void getCoordSystem(DnGePoint3d& origin, DnGeVector3d& uAxis, DnGeVector3d& vAxis) const;
    // Origin, unit u axis and the unit axis that completes a right-handed frame with the
    // normal of the stored axes (the reversed flag is ignored).
    void getOrthoCoordSystem(DnGePoint3d& origin, DnGeVector3d& axis1, DnGeVector3d& axis2) const;

    DnGeImpPlanarEnt* planarImpl() const;
};
