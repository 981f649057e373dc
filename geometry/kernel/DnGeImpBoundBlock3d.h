#pragma once
// Bounding block of the library: an axis-aligned box (mode 1) or a parallelepiped (mode 0),
// the set of points base + a e1 + b e2 + c e3 with a, b, c in [0, 1]. Curves return their
// bounds in it. Stored code 62 (61 for the 2-d form).

#include <cstdint>

#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGeImpEntity3d.h"

class DnGeSampleBox;

class DnGeImpBoundBlock3d : public DnGeImpEntity3d {
public:
    enum Mode : std::uint8_t { kParallelepiped = 0, kBox = 1 };

    DnGeImpBoundBlock3d();
    DnGeImpBoundBlock3d(const DnGePoint3d& p1, const DnGePoint3d& p2);
    DnGeImpBoundBlock3d(const DnGeImpBoundBlock3d& other);
    DnGeImpBoundBlock3d& operator=(const DnGeImpBoundBlock3d& other);

    // Axis-aligned box of two corners.
    DnGeImpBoundBlock3d& set(const DnGePoint3d& p1, const DnGePoint3d& p2);
    // Parallelepiped at base spanned by the three edges.
    DnGeImpBoundBlock3d& set(const DnGePoint3d& base, const DnGeVector3d& e1, const DnGeVector3d& e2,
                             const DnGeVector3d& e3);
    // From a 2-d or 3-d sample box: an axis-aligned box stays one (edges along the axes), a
    // parallelepiped keeps its base and axes, a point gives zero edges.
    DnGeImpBoundBlock3d& set(const DnGeSampleBox& box);
    void get(DnGePoint3d& base, DnGeVector3d& e1, DnGeVector3d& e2, DnGeVector3d& e3) const;
    // Componentwise minimum and maximum over the eight corners.
    void getMinMaxPoints(DnGePoint3d& minPoint, DnGePoint3d& maxPoint) const;
    // Grows the block by d on every side (a flat block gains thickness 2d).
    DnGeImpBoundBlock3d& expandBy(double d);
    // Parallelepiped along the principal axes of the points; axes whose extent does not exceed
    // minExtent are dropped. False (block unchanged) when there are no points or the eigen
    // solve fails.
    bool setToPrincipalBox(const DnGeArray<DnGePoint3d>& points, double minExtent);

    Mode mode() const { return static_cast<Mode>(m_mode); }
    const DnGePoint3d& base() const { return m_base; }
    const DnGeVector3d& edge(int i) const { return m_edge[i < 0 ? 0 : (i > 2 ? 2 : i)]; }

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpBoundBlock3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpBoundBlock3d* copy() const override;
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    // Affine matrices only; a box encloses all eight transformed corners.
    void transformBy(const DnGeMatrix3d& matrix) override;
    // The point lies in the block within tol.equalPoint() (a box's faces are exact).
    bool isOn(const DnGePoint3d& point, const DnGeTol& tol) const override;

private:
    void unitAxes(DnGeVector3d axes[3], double lengths[3]) const;

    std::uint8_t m_mode = kParallelepiped;
    DnGePoint3d m_base;
    DnGeVector3d m_edge[3];
};
