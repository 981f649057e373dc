#pragma once
// Public handle of a surface; adds nothing to DnGeEntity3d.

#include "geometry/kernel/DnGeEntity3d.h"

class DnGeSurface : public DnGeEntity3d {
public:
    DnGeSurface() = default;
};
