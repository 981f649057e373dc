/*
 * Builds, combines, compares and inverts homogeneous transforms that act on column vectors, so the
 * right factor of a product applies first. Setters overwrite this matrix and return it for
 * chaining, and the static factories run the matching setter on a fresh identity. Rotation and
 * scaling about a centre are composed as translation, linear part and back-translation, with the
 * axis-angle quaternion feeding setRotationPart. Products accumulate in a local matrix, so an
 * operand may also be the target.
 */
#include "geometry/kernel/DnGeMatrix3d.h"

#include <cmath>
#include <utility>

#include "geometry/kernel/DnGeQuaternion.h"
#include "geometry/kernel/DnGeScale.h"

DnGeMatrix3d& DnGeMatrix3d::setToIdentity()
{
    *this = kIdentity;
    return *this;
}

DnGeMatrix3d DnGeMatrix3d::product(const DnGeMatrix3d& a, const DnGeMatrix3d& b)
{
    DnGeMatrix3d r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a.entry[i][k] * b.entry[k][j];
            r.entry[i][j] = s;
        }
    }
    return r;
}

DnGeMatrix3d DnGeMatrix3d::operator*(const DnGeMatrix3d& b) const { return product(*this, b); }

DnGeMatrix3d& DnGeMatrix3d::setToProduct(const DnGeMatrix3d& a, const DnGeMatrix3d& b)
{
    *this = product(a, b);
    return *this;
}

// The transform already held acts first and m second, so successive calls chain steps in the order
// in which they take effect.
DnGeMatrix3d& DnGeMatrix3d::preMultiplyBy(const DnGeMatrix3d& m)
{
    *this = product(m, *this);
    return *this;
}

// Every column, translation included, goes through the vector comparison, so equalVector decides
// and equalPoint plays no part. With the default tolerance, translations 1e-11 apart are unequal.
bool DnGeMatrix3d::isEqualTo(const DnGeMatrix3d& m, const DnGeTol& tol) const
{
    for (int c = 0; c < 4; ++c) {
        const DnGeVector3d a(entry[0][c], entry[1][c], entry[2][c]);
        const DnGeVector3d b(m.entry[0][c], m.entry[1][c], m.entry[2][c]);
        if (!a.isEqualTo(b, tol))
            return false;
    }
    return true;
}

double DnGeMatrix3d::det() const
{
    const auto& e = entry;
    // Expanded along column 0.
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[1][0] * (e[0][1] * e[2][2] - e[0][2] * e[2][1]) +
           e[2][0] * (e[0][1] * e[1][2] - e[0][2] * e[1][1]);
}

DnGeMatrix3d DnGeMatrix3d::inverse() const
{
    const auto& e = entry;
    constexpr double kAffineTol = 1e-10;
    // A last row this close to (0, 0, 0, 1) counts as affine, and the result then gets that row
    // exactly.
    if (std::fabs(e[3][0]) <= kAffineTol && std::fabs(e[3][1]) <= kAffineTol && std::fabs(e[3][2]) <= kAffineTol &&
        std::fabs(1.0 - e[3][3]) <= kAffineTol) {
        const double invDet = 1.0 / det();
        DnGeMatrix3d r;
        // Adjugate over determinant: each entry is the cofactor of the transposed position, which
        // is why the row and column indices look exchanged.
        r.entry[0][0] = (e[1][1] * e[2][2] - e[1][2] * e[2][1]) * invDet;
        r.entry[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) * invDet;
        r.entry[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) * invDet;
        r.entry[1][0] = (e[1][2] * e[2][0] - e[1][0] * e[2][2]) * invDet;
        r.entry[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) * invDet;
        r.entry[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) * invDet;
        r.entry[2][0] = (e[1][0] * e[2][1] - e[1][1] * e[2][0]) * invDet;
        r.entry[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) * invDet;
        r.entry[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) * invDet;
        // The inverse translation is the old one taken through the inverted block and negated, so
        // the block must be complete first. For a uniform scale of 2 with translation (4, 0, 0),
        // the diagonal becomes 0.5 and the new translation is (-2, 0, 0).
        for (int i = 0; i < 3; ++i) {
            r.entry[i][3] = -(r.entry[i][0] * e[0][3] + r.entry[i][1] * e[1][3] + r.entry[i][2] * e[2][3]);
        }
        r.entry[3][0] = 0.0;
        r.entry[3][1] = 0.0;
        r.entry[3][2] = 0.0;
        r.entry[3][3] = 1.0;
        return r;
    }

    // Gauss-Jordan elimination with partial pivoting; the pivot's size is not tested.
    DnGeMatrix3d w = *this;
    // Starts as the identity and receives each row operation applied to w, so it holds the inverse
    // once w has been reduced to the identity.
    DnGeMatrix3d r;
    for (int k = 0; k < 4; ++k) {
        int p = k;
        for (int i = k + 1; i < 4; ++i) {
            if (std::fabs(w.entry[i][k]) > std::fabs(w.entry[p][k]))
                p = i;
        }
        if (p != k) {
            for (int c = 0; c < 4; ++c) {
                std::swap(w.entry[k][c], w.entry[p][c]);
                std::swap(r.entry[k][c], r.entry[p][c]);
            }
        }
        const double scale = 1.0 / w.entry[k][k];
        for (int c = 0; c < 4; ++c) {
            w.entry[k][c] *= scale;
            r.entry[k][c] *= scale;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution
        // follows.
        for (int i = 0; i < 4; ++i) {
            if (i == k)
                continue;
            const double f = w.entry[i][k];
            if (std::fabs(f) <= 1e-10)
                continue;
            for (int c = 0; c < 4; ++c) {
                w.entry[i][c] -= f * w.entry[k][c];
                r.entry[i][c] -= f * r.entry[k][c];
            }
        }
    }
    return r;
}

// This measures the images of the axes, not the greatest stretch in every direction: columns (1,
// 0, 0), (1, 0, 0) and (0, 0, 0) give 1, though the unit vector along (1, 1, 0) is stretched by
// the square root of 2.
double DnGeMatrix3d::norm() const
{
    double best = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double len = DnGeVector3d(entry[0][c], entry[1][c], entry[2][c]).length();
        if (len > best)
            best = len;
    }
    return best;
}

DnGeMatrix3d& DnGeMatrix3d::setCoordSystem(const DnGePoint3d& origin, const DnGeVector3d& xAxis,
                                           const DnGeVector3d& yAxis, const DnGeVector3d& zAxis)
{
    // The axes become columns, so local (a, b, c) maps to origin + a * xAxis + b * yAxis + c *
    // zAxis. They are stored as given, without normalising or orthogonality checks.
    for (int r = 0; r < 3; ++r) {
        entry[r][0] = xAxis[r];
        entry[r][1] = yAxis[r];
        entry[r][2] = zAxis[r];
        entry[r][3] = origin[r];
    }
    entry[3][0] = 0.0;
    entry[3][1] = 0.0;
    entry[3][2] = 0.0;
    entry[3][3] = 1.0;
    return *this;
}

DnGeMatrix3d& DnGeMatrix3d::setToTranslation(const DnGeVector3d& v)
{
    // Clears any earlier linear and projective parts, which would otherwise survive beside the new
    // translation.
    setToIdentity();
    entry[0][3] = v.x;
    entry[1][3] = v.y;
    entry[2][3] = v.z;
    return *this;
}

DnGeMatrix3d DnGeMatrix3d::translation(const DnGeVector3d& v)
{
    DnGeMatrix3d m;
    return m.setToTranslation(v);
}

// Writes only the 3 by 3 block; translation and last row stay. The formula presumes a unit
// quaternion. A quarter turn about z has w = z = sqrt(0.5), giving entry[0][0] = 0 and entry[1][0]
// = 1, so x maps to y.
DnGeMatrix3d& DnGeMatrix3d::setRotationPart(const DnGeQuaternion& q)
{
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    entry[0][0] = 1.0 - 2.0 * (y * y + z * z);
    entry[0][1] = 2.0 * (x * y - w * z);
    entry[0][2] = 2.0 * (x * z + w * y);
    entry[1][0] = 2.0 * (x * y + w * z);
    entry[1][1] = 1.0 - 2.0 * (x * x + z * z);
    entry[1][2] = 2.0 * (y * z - w * x);
    entry[2][0] = 2.0 * (x * z - w * y);
    entry[2][1] = 2.0 * (y * z + w * x);
    entry[2][2] = 1.0 - 2.0 * (x * x + y * y);
    return *this;
}

DnGeMatrix3d& DnGeMatrix3d::setToRotation(double angle, const DnGeVector3d& axis, const DnGePoint3d& center)
{
    DnGeMatrix3d r;
    r.setRotationPart(DnGeQuaternion(angle, axis));
    // Read right to left: the centre moves to the origin, the rotation acts there, and the centre
    // moves back, which keeps it fixed.
    const DnGeVector3d c = center.asVector();
    *this = translation(c) * r * translation(-c);
    return *this;
}

DnGeMatrix3d DnGeMatrix3d::rotation(double angle, const DnGeVector3d& axis, const DnGePoint3d& center)
{
    DnGeMatrix3d m;
    return m.setToRotation(angle, axis, center);
}

DnGeMatrix3d& DnGeMatrix3d::setToScaling(double factor, const DnGePoint3d& center)
{
    DnGeMatrix3d s;
    s.entry[0][0] = factor;
    s.entry[1][1] = factor;
    s.entry[2][2] = factor;
    // Same conjugation as in setToRotation. Factor 2 about (1, 0, 0) leaves a translation of -1 in
    // x, so x = 1 stays put and x = 3 goes to 5.
    const DnGeVector3d c = center.asVector();
    *this = translation(c) * s * translation(-c);
    return *this;
}

DnGeMatrix3d DnGeMatrix3d::scaling(double factor, const DnGePoint3d& center)
{
    DnGeMatrix3d m;
    return m.setToScaling(factor, center);
}

DnGeQuaternion::DnGeQuaternion(double angle, const DnGeVector3d& axis)
{
    // A zero axis stays zero through normal(), leaving x, y and z at 0; setRotationPart turns that
    // into the identity block whatever the angle.
    const DnGeVector3d u = axis.normal(gDnGeDefaultTol);
    const double s = std::sin(angle / 2.0);
    w = std::cos(angle / 2.0);
    x = s * u.x;
    y = s * u.y;
    z = s * u.z;
}

void DnGeScale3d::getMatrix(DnGeMatrix3d& m) const
{
    // Clears the block first, so no off-diagonal terms from earlier contents of m mix with the
    // scale.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m.entry[r][c] = 0.0;
    }
    m.entry[0][0] = sx;
    m.entry[1][1] = sy;
    m.entry[2][2] = sz;
}
