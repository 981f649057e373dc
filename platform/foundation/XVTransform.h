#pragma once
// Rotations and rigid transforms of points: XVRotationMatrix (3 x 3, row-major),
// XVQuaternion (w; x, y, z), XVGenericRotation (a rotation viewed as matrix or Euler angles)
// and XVTransform (rotation then translation: p' = R p + t). Plain values.
// Euler angles are (rx, ry, rz) in radians about the fixed x, y and z axes, applied in that
// order, so R = Rz(rz) * Ry(ry) * Rx(rx).

#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::Foundation {

class XVRotationMatrix {
public:
    constexpr XVRotationMatrix() = default; // identity

    [[nodiscard]] static XVRotationMatrix identity() { return {}; }
    // Nine values, row by row.
    [[nodiscard]] static XVRotationMatrix fromRowMajor(const double* nine);
    [[nodiscard]] static XVRotationMatrix fromRowMajor(const XVVector3T<double>& row0, const XVVector3T<double>& row1,
                                                       const XVVector3T<double>& row2);
    // The rotation that maps the unit x, y and z axes onto the given axes (they become the
    // columns). The axes are taken as given; callers pass an orthonormal frame.
    [[nodiscard]] static XVRotationMatrix createFromVectors(const XVVector3T<double>& xAxis,
                                                            const XVVector3T<double>& yAxis,
                                                            const XVVector3T<double>& zAxis);
    [[nodiscard]] static XVRotationMatrix fromEulerAngles(const XVVector3T<double>& angles);
    [[nodiscard]] static XVRotationMatrix fromAxisAngle(const XVVector3T<double>& axis, double radians);

    double operator()(int row, int column) const { return m[row][column]; }
    double& operator()(int row, int column) { return m[row][column]; }
    XVVector3T<double> getRow(int row) const { return {m[row][0], m[row][1], m[row][2]}; }
    XVVector3T<double> getColumn(int column) const { return {m[0][column], m[1][column], m[2][column]}; }
    void toRowMajor(double* nine) const;

    XVVector3T<double> operator*(const XVVector3T<double>& v) const;
    XVVector3T<float> operator*(const XVVector3T<float>& v) const;
    XVRotationMatrix operator*(const XVRotationMatrix& o) const;
    XVRotationMatrix transposed() const;
    double determinant() const;
    // Lengths of the three columns: the scale a non-rigid matrix carries along each axis.
    XVVector3T<double> getScale() const;
    // Makes the columns orthonormal (Gram-Schmidt on x, then y; z = x cross y). A matrix
    // with a zero or parallel column becomes the identity.
    void orthonormalize();
    // (rx, ry, rz) as defined at the top of this header; ry in [-pi/2, pi/2].
    XVVector3T<double> toEulerAngles() const;

    bool operator==(const XVRotationMatrix& o) const;

private:
    double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

class XVQuaternion {
public:
    constexpr XVQuaternion() = default; // identity
    constexpr XVQuaternion(double w_, double x_, double y_, double z_) : w(w_), x(x_), y(y_), z(z_) {}

    // The rotation of the normalised quaternion; a zero (or non-finite) quaternion gives
    // the identity.
    XVRotationMatrix toMatrix() const;
    static XVQuaternion fromMatrix(const XVRotationMatrix& r);

    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

class XVGenericRotation {
public:
    XVGenericRotation() = default;
    explicit XVGenericRotation(const XVRotationMatrix& r) : mMatrix(r) {}

    void setAsMatrix(const XVRotationMatrix& r) { mMatrix = r; }
    void setAsEulerAngles(const XVVector3T<double>& angles) { mMatrix = XVRotationMatrix::fromEulerAngles(angles); }
    void setAsQuaternion(const XVQuaternion& q) { mMatrix = q.toMatrix(); }
    const XVRotationMatrix& getAsMatrix() const { return mMatrix; }
    XVVector3T<double> getAsEulerAngles() const { return mMatrix.toEulerAngles(); }
    XVQuaternion getAsQuaternion() const { return XVQuaternion::fromMatrix(mMatrix); }

private:
    XVRotationMatrix mMatrix;
};

class XVTransform {
public:
    XVTransform() = default; // identity
    XVTransform(const XVRotationMatrix& rotation, const XVVector3T<double>& translation)
        : mRotation(rotation), mTranslation(translation)
    {
    }

    // A 4 x 4 matrix, row by row (16 values): the upper 3 x 3 block is the rotation, the
    // last column the translation; the bottom row is not used.
    [[nodiscard]] static XVTransform fromRowMajor(const double* sixteen);
    void toRowMajor(double* sixteen) const;

    void setRotation(const XVRotationMatrix& rotation) { mRotation = rotation; }
    void setTranslation(const XVVector3T<double>& translation) { mTranslation = translation; }
    const XVRotationMatrix& getRotation() const { return mRotation; }
    const XVVector3T<double>& getTranslation() const { return mTranslation; }

    XVVector3T<double> operator*(const XVVector3T<double>& point) const;
    // The rotation alone, for directions.
    XVVector3T<double> rotateOnly(const XVVector3T<double>& direction) const { return mRotation * direction; }
    // this * other: apply other first.
    XVTransform operator*(const XVTransform& other) const;
    // Exact for rigid transforms (the rotation is inverted by transposition).
    XVTransform inverse() const;

private:
    XVRotationMatrix mRotation;
    XVVector3T<double> mTranslation;
};

} // namespace Velmora::Oravex::Foundation
