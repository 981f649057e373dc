/*
 * Implements the arithmetic for rotations and rigid transforms, with vectors treated as columns
 * multiplied from the right. Euler angles, axis and angle, and quaternions are turned into a 3 x 3
 * matrix, which does the work of rotating and composing; the reverse conversions read angles or a
 * quaternion back out of it. XVTransform pairs such a matrix with a translation. Input is not
 * forced to be a true rotation, so callers holding a scaled or drifted matrix should run
 * orthonormalize before using conversions or inverses that assume one.
 */
#include "platform/foundation/XVTransform.h"

#include <algorithm>
#include <cmath>

namespace Velmora::Oravex::Foundation {

// A null pointer gives the identity, since r starts as one.
XVRotationMatrix XVRotationMatrix::fromRowMajor(const double* nine)
{
    XVRotationMatrix r;
    if (nine == nullptr)
        return r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = nine[i * 3 + j];
    return r;
}

XVRotationMatrix XVRotationMatrix::fromRowMajor(const XVVector3T<double>& row0, const XVVector3T<double>& row1,
                                                const XVVector3T<double>& row2)
{
    const double nine[9] = {row0.x, row0.y, row0.z, row1.x, row1.y, row1.z, row2.x, row2.y, row2.z};
    return fromRowMajor(nine);
}

// Multiplying the result by (1, 0, 0) picks out column 0, which is xAxis; the other axes follow
// the same way.
XVRotationMatrix XVRotationMatrix::createFromVectors(const XVVector3T<double>& xAxis, const XVVector3T<double>& yAxis,
                                                     const XVVector3T<double>& zAxis)
{
    XVRotationMatrix r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = xAxis[i];
        r.m[i][1] = yAxis[i];
        r.m[i][2] = zAxis[i];
    }
    return r;
}

// The product Rz * Ry * Rx written out, with a, b and c standing for the x, y and z angles. For
// (0, 0, pi/2) it gives m[0][1] = -1 and m[1][0] = 1, so the x axis turns onto the y axis.
XVRotationMatrix XVRotationMatrix::fromEulerAngles(const XVVector3T<double>& a)
{
    const double ca = std::cos(a.x), sa = std::sin(a.x);
    const double cb = std::cos(a.y), sb = std::sin(a.y);
    const double cc = std::cos(a.z), sc = std::sin(a.z);
    XVRotationMatrix r;
    r.m[0][0] = cb * cc;
    r.m[0][1] = sa * sb * cc - ca * sc;
    r.m[0][2] = ca * sb * cc + sa * sc;
    r.m[1][0] = cb * sc;
    r.m[1][1] = sa * sb * sc + ca * cc;
    r.m[1][2] = ca * sb * sc - sa * cc;
    r.m[2][0] = -sb;
    r.m[2][1] = sa * cb;
    r.m[2][2] = ca * cb;
    return r;
}

// Rodrigues' formula, right-handed about the axis. The axis may have any usable length because it
// is normalised first; one whose normalised form is zero has no direction and gives the identity.
XVRotationMatrix XVRotationMatrix::fromAxisAngle(const XVVector3T<double>& axis, double radians)
{
    const XVVector3T<double> u = axis.normalized();
    if (u.lengthSquared() == 0.0)
        return {};
    const double c = std::cos(radians), s = std::sin(radians), t = 1.0 - c;
    XVRotationMatrix r;
    r.m[0][0] = t * u.x * u.x + c;
    r.m[0][1] = t * u.x * u.y - s * u.z;
    r.m[0][2] = t * u.x * u.z + s * u.y;
    r.m[1][0] = t * u.x * u.y + s * u.z;
    r.m[1][1] = t * u.y * u.y + c;
    r.m[1][2] = t * u.y * u.z - s * u.x;
    r.m[2][0] = t * u.x * u.z - s * u.y;
    r.m[2][1] = t * u.y * u.z + s * u.x;
    r.m[2][2] = t * u.z * u.z + c;
    return r;
}

void XVRotationMatrix::toRowMajor(double* nine) const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            nine[i * 3 + j] = m[i][j];
}

XVVector3T<double> XVRotationMatrix::operator*(const XVVector3T<double>& v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

XVVector3T<float> XVRotationMatrix::operator*(const XVVector3T<float>& v) const
{
    // Computes in double and narrows the result once, so rounding to float does not build up
    // between the terms.
    return XVVector3T<float>(*this * XVVector3T<double>(v));
}

// The right-hand matrix acts first: (A * B) * v equals A * (B * v), apart from rounding.
XVRotationMatrix XVRotationMatrix::operator*(const XVRotationMatrix& o) const
{
    XVRotationMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
}

XVRotationMatrix XVRotationMatrix::transposed() const
{
    XVRotationMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[j][i];
    return r;
}

// Expansion along the first row. A proper rotation gives about +1 and a mirrored frame about -1,
// which getScale cannot show because lengths carry no sign.
double XVRotationMatrix::determinant() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

XVVector3T<double> XVRotationMatrix::getScale() const
{
    return {getColumn(0).length(), getColumn(1).length(), getColumn(2).length()};
}

void XVRotationMatrix::orthonormalize()
{
    const XVVector3T<double> x = getColumn(0).normalized();
    XVVector3T<double> y = getColumn(1);
    // Removes the part of y that lies along x; what remains is perpendicular to x.
    y = (y - x * x.dot(y)).normalized();
    // The old third column is ignored. Deriving z from x and y makes the frame right-handed even
    // if the input was mirrored.
    const XVVector3T<double> z = x.cross(y);
    // Summing the components lets one check catch a NaN or infinity in any of them.
    if (x.lengthSquared() == 0.0 || y.lengthSquared() == 0.0 || !std::isfinite(z.x + z.y + z.z)) {
        *this = XVRotationMatrix();
        return;
    }
    *this = createFromVectors(x, y, z);
}

XVVector3T<double> XVRotationMatrix::toEulerAngles() const
{
    // Rounding can push the entry slightly past 1, where asin would return NaN.
    const double sb = std::clamp(-m[2][0], -1.0, 1.0);
    const double ry = std::asin(sb);
    // Away from gimbal lock the x and z angles follow from the last row and first column;
    // at lock only their combination is defined and rz is taken as 0.
    if (std::abs(sb) < 1.0 - 1e-12) {
        return {std::atan2(m[2][1], m[2][2]), ry, std::atan2(m[1][0], m[0][0])};
    }
    // With ry at +pi/2 this yields rx - rz, and at -pi/2 it yields rx + rz. Angles (0.5, pi/2,
    // 0.2) therefore come back as about (0.3, pi/2, 0), which describes the same rotation.
    return {std::atan2(-m[1][2], m[1][1]), ry, 0.0};
}

// Exact comparison without tolerance: matrices that reach the same rotation by different
// calculations may differ, and a NaN entry makes a matrix unequal even to itself.
bool XVRotationMatrix::operator==(const XVRotationMatrix& o) const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

XVRotationMatrix XVQuaternion::toMatrix() const
{
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length is rejected along with zero.
    if (!(n > 0.0) || !std::isfinite(n))
        return {};
    const double qw = w / n, qx = x / n, qy = y / n, qz = z / n;
    const double nine[9] = {qw * qw + qx * qx - qy * qy - qz * qz,
                            2 * (qx * qy - qw * qz),
                            2 * (qx * qz + qw * qy),
                            2 * (qx * qy + qw * qz),
                            qw * qw - qx * qx + qy * qy - qz * qz,
                            2 * (qy * qz - qw * qx),
                            2 * (qx * qz - qw * qy),
                            2 * (qy * qz + qw * qx),
                            qw * qw - qx * qx - qy * qy + qz * qz};
    return XVRotationMatrix::fromRowMajor(nine);
}

// Expects a rotation matrix. Each branch computes one component from the diagonal and divides the
// rest by s, which is four times that component. Choosing w when the trace is positive, otherwise
// the largest of x, y and z, keeps s at about 2 or more and avoids dividing by nearly zero. The
// identity has trace 3, so s = 4 and w = 1; a half turn about x has trace -1, takes the second
// branch and gives x = 1, w = 0.
XVQuaternion XVQuaternion::fromMatrix(const XVRotationMatrix& r)
{
    const double trace = r(0, 0) + r(1, 1) + r(2, 2);
    XVQuaternion q;
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        q = {0.25 * s, (r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s};
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        const double s = std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0;
        q = {(r(2, 1) - r(1, 2)) / s, 0.25 * s, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s};
    } else if (r(1, 1) > r(2, 2)) {
        const double s = std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0;
        q = {(r(0, 2) - r(2, 0)) / s, (r(0, 1) + r(1, 0)) / s, 0.25 * s, (r(1, 2) + r(2, 1)) / s};
    } else {
        const double s = std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0;
        q = {(r(1, 0) - r(0, 1)) / s, (r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, 0.25 * s};
    }
    return q;
}

XVTransform XVTransform::fromRowMajor(const double* m)
{
    XVTransform t;
    if (m == nullptr)
        return t;
    // Rows are four values apart, so indices 3, 7 and 11 are skipped here and read as the
    // translation below.
    const double nine[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    t.mRotation = XVRotationMatrix::fromRowMajor(nine);
    t.mTranslation = {m[3], m[7], m[11]};
    return t;
}

// The caller provides room for 16 values; the fixed bottom row makes the output a complete
// homogeneous matrix.
void XVTransform::toRowMajor(double* m) const
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i * 4 + j] = mRotation(i, j);
        m[i * 4 + 3] = mTranslation[i];
    }
    m[12] = 0.0;
    m[13] = 0.0;
    m[14] = 0.0;
    m[15] = 1.0;
}

XVVector3T<double> XVTransform::operator*(const XVVector3T<double>& point) const
{
    return mRotation * point + mTranslation;
}

XVTransform XVTransform::operator*(const XVTransform& other) const
{
    // Expands R1 * (R2 * p + t2) + t1, which is why the other translation is rotated before being
    // added.
    return XVTransform(mRotation * other.mRotation, mRotation * other.mTranslation + mTranslation);
}

// Solves p' = R p + t for p, so the translation must be rotated back as well as negated. For a
// quarter turn about z with t = (1, 0, 0), the inverse translation is (0, 1, 0), the point that
// the forward transform sends to the origin.
XVTransform XVTransform::inverse() const
{
    const XVRotationMatrix rt = mRotation.transposed();
    return XVTransform(rt, -(rt * mTranslation));
}

} // namespace Velmora::Oravex::Foundation
