#pragma once
// Rotation quaternion (w, x, y, z); the default is the identity rotation.

#include "geometry/kernel/DnGeVector3d.h"

class DnGeQuaternion {
public:
    constexpr DnGeQuaternion() = default;
    constexpr DnGeQuaternion(double wv, double xv, double yv, double zv) : w(wv), x(xv), y(yv), z(zv) {}
    // (cos(angle/2), sin(angle/2) * unit axis); the axis is normalised with the global tolerance.
    DnGeQuaternion(double angle, const DnGeVector3d& axis);

    static const DnGeQuaternion kIdentity;

    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline constexpr DnGeQuaternion DnGeQuaternion::kIdentity{};
