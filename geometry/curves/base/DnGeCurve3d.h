#pragma once
// Public handle of a curve; adds nothing to DnGeEntity3d.

#include "geometry/kernel/DnGeEntity3d.h"

class DnGeImpCurve3d;

class DnGeCurve3d : public DnGeEntity3d {
public:
    DnGeCurve3d() = default;

    DnGeImpCurve3d* curveImpl() const;
};
