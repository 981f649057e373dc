/*
 * Measures and compares points and maps them through a homogeneous matrix, with the operator form
 * delegating to setToProduct on a temporary.
 */
#include "geometry/kernel/DnGePoint3d.h"

#include <cmath>

#include "geometry/kernel/DnGeMatrix3d.h"

double DnGePoint3d::distanceTo(const DnGePoint3d& p) const { return (*this - p).length(); }

bool DnGePoint3d::isEqualTo(const DnGePoint3d& p, const DnGeTol& tol) const
{
    const DnGeVector3d d = *this - p;
    // Squared lengths avoid a square root; a distance equal to the tolerance still counts as
    // equal.
    return d.dotProduct(d) <= tol.equalPoint() * tol.equalPoint();
}

DnGePoint3d& DnGePoint3d::setToProduct(const DnGeMatrix3d& m, const DnGePoint3d& p)
{
    const auto& e = m.entry;
    // Copies are taken because p may be this point.
    const double px = p.x, py = p.y, pz = p.z;
    double rx = e[0][0] * px + e[0][1] * py + e[0][2] * pz + e[0][3];
    double ry = e[1][0] * px + e[1][1] * py + e[1][2] * pz + e[1][3];
    double rz = e[2][0] * px + e[2][1] * py + e[2][2] * pz + e[2][3];
    // An affine row is recognised exactly; otherwise the homogeneous weight divides
    // (a zero weight gives non-finite coordinates).
    if (!(e[3][0] == 0.0 && e[3][1] == 0.0 && e[3][2] == 0.0 && e[3][3] == 1.0)) {
        // Scaling a point's homogeneous coordinates leaves it unchanged, so the sum must be
        // brought back to weight 1: (2, 4, 6) with weight 2 becomes (1, 2, 3).
        const double w = 1.0 / (e[3][0] * px + e[3][1] * py + e[3][2] * pz + e[3][3]);
        rx *= w;
        ry *= w;
        rz *= w;
    }
    x = rx;
    y = ry;
    z = rz;
    return *this;
}

DnGePoint3d operator*(const DnGeMatrix3d& m, const DnGePoint3d& p)
{
    DnGePoint3d r;
    return r.setToProduct(m, p);
}
