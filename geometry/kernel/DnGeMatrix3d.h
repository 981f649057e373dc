#pragma once
// 4 by 4 homogeneous transform of 3-d space, row-major: the upper-left 3 by 3 block is the
// linear part, column 3 the translation, row 3 the projective part. A plain value.

#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGePlanarEnt;
class DnGeQuaternion;

class DnGeMatrix3d {
public:
    constexpr DnGeMatrix3d()
        : entry{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}
    {
    }

    DnGeMatrix3d& setToIdentity();
    double& operator()(int row, int column) { return entry[row][column]; }
    double operator()(int row, int column) const { return entry[row][column]; }

    DnGeMatrix3d operator*(const DnGeMatrix3d& b) const;
    // this = a * b; a or b may be this matrix.
    DnGeMatrix3d& setToProduct(const DnGeMatrix3d& a, const DnGeMatrix3d& b);
    // this = m * this.
    DnGeMatrix3d& preMultiplyBy(const DnGeMatrix3d& m);
    static DnGeMatrix3d product(const DnGeMatrix3d& a, const DnGeMatrix3d& b);

    // Columns 0 to 3 compared as vectors over rows 0 to 2; row 3 is not compared.
    bool isEqualTo(const DnGeMatrix3d& m, const DnGeTol& tol = gDnGeDefaultTol) const;
    bool operator==(const DnGeMatrix3d& m) const { return isEqualTo(m); }
    bool operator!=(const DnGeMatrix3d& m) const { return !isEqualTo(m); }

    // Determinant of the upper-left 3 by 3 block.
    double det() const;
    // Closed form for affine matrices, else Gauss-Jordan with partial pivoting. A singular
    // matrix is not detected and gives non-finite entries.
    DnGeMatrix3d inverse() const;
    // Largest column length of the upper-left 3 by 3 block.
    double norm() const;

    DnGeMatrix3d& setCoordSystem(const DnGePoint3d& origin, const DnGeVector3d& xAxis, const DnGeVector3d& yAxis,
                                 const DnGeVector3d& zAxis);
    DnGeMatrix3d& setToTranslation(const DnGeVector3d& v);
    static DnGeMatrix3d translation(const DnGeVector3d& v);
    DnGeMatrix3d& setRotationPart(const DnGeQuaternion& q);
    DnGeMatrix3d& setToRotation(double angle, const DnGeVector3d& axis,
                                const DnGePoint3d& center = DnGePoint3d::kOrigin);
    static DnGeMatrix3d rotation(double angle, const DnGeVector3d& axis,
                                 const DnGePoint3d& center = DnGePoint3d::kOrigin);
    DnGeMatrix3d& setToScaling(double factor, const DnGePoint3d& center = DnGePoint3d::kOrigin);
    static DnGeMatrix3d scaling(double factor, const DnGePoint3d& center = DnGePoint3d::kOrigin);
    DnGeMatrix3d& setToMirroring(const DnGePlanarEnt& plane);
    static DnGeMatrix3d mirroring(const DnGePlanarEnt& plane);
    // Parallel projection onto the plane along direction; left unchanged when the direction
    // lies in the plane.
    DnGeMatrix3d& setToProjection(const DnGePlanarEnt& plane, const DnGeVector3d& direction);
    static DnGeMatrix3d projection(const DnGePlanarEnt& plane, const DnGeVector3d& direction);

    static const DnGeMatrix3d kIdentity;

    double entry[4][4];
};

inline constexpr DnGeMatrix3d DnGeMatrix3d::kIdentity{};
