/*
 * Supplies two-, three- and four-component value types with much the same arithmetic, indexing and
 * dot product, written for arithmetic component types. Results are converted back to the component
 * type, so small unsigned integers wrap. Length builds on the dot product, and the three-component
 * normalisation on length. Compile-time checks at the end hold the sizes that embedded records
 * depend on.
 */
#pragma once
// Small fixed-size vectors of the foundation interfaces. They are plain data (standard
// layout, no padding beyond the components) because records written to files embed them:
// XVVector4T<unsigned char> is an RGBA colour in that byte order, XVVector2T<float> an
// azimuth/elevation pair. Every component is zero after default construction.

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace Velmora::Oravex::Foundation {

template <typename T>
struct XVVector2T {
    T x{}, y{};

    constexpr XVVector2T() = default;
    constexpr XVVector2T(T x_, T y_) : x(x_), y(y_) {}

    // Index 0 is x and every other index is y: there is no range check, so callers keep i below 2.
    constexpr T& operator[](std::size_t i) { return i == 0 ? x : y; }
    constexpr const T& operator[](std::size_t i) const { return i == 0 ? x : y; }

    // Small types are promoted to int before the sum, and braces reject narrowing, so T(...) is
    // needed. For unsigned char, 200 + 100 = 300 comes back as 44.
    constexpr XVVector2T operator+(const XVVector2T& o) const { return {T(x + o.x), T(y + o.y)}; }
    constexpr XVVector2T operator-(const XVVector2T& o) const { return {T(x - o.x), T(y - o.y)}; }
    constexpr XVVector2T operator-() const { return {T(-x), T(-y)}; }
    constexpr XVVector2T operator*(T s) const { return {T(x * s), T(y * s)}; }
    constexpr XVVector2T operator/(T s) const { return {T(x / s), T(y / s)}; }
    constexpr XVVector2T& operator+=(const XVVector2T& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr XVVector2T& operator-=(const XVVector2T& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // s is a copy, so v *= v.x scales both components by the old x even though x is written first.
    constexpr XVVector2T& operator*=(T s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // Exact comparison per component: there is no tolerance, and a NaN component makes a vector
    // unequal even to itself.
    constexpr bool operator==(const XVVector2T& o) const = default;

    constexpr T dot(const XVVector2T& o) const { return x * o.x + y * o.y; }
    // z component of the 3-D cross product: positive when o lies counter-clockwise.
    constexpr T cross(const XVVector2T& o) const { return x * o.y - y * o.x; }
    constexpr T lengthSquared() const { return dot(*this); }
    // For integer T the root is truncated: (1, 1) has length 1, not 1.414.
    T length() const { return static_cast<T>(std::sqrt(lengthSquared())); }
};

template <typename T>
struct XVVector3T {
    T x{}, y{}, z{};

    constexpr XVVector3T() = default;
    constexpr XVVector3T(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    // Explicit because a conversion such as double to float can lose precision; the caller has to
    // ask for it.
    template <typename U>
    constexpr explicit XVVector3T(const XVVector3T<U>& o) : x(T(o.x)), y(T(o.y)), z(T(o.z))
    {
    }

    constexpr T& operator[](std::size_t i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr const T& operator[](std::size_t i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr XVVector3T operator+(const XVVector3T& o) const { return {T(x + o.x), T(y + o.y), T(z + o.z)}; }
    constexpr XVVector3T operator-(const XVVector3T& o) const { return {T(x - o.x), T(y - o.y), T(z - o.z)}; }
    constexpr XVVector3T operator-() const { return {T(-x), T(-y), T(-z)}; }
    constexpr XVVector3T operator*(T s) const { return {T(x * s), T(y * s), T(z * s)}; }
    constexpr XVVector3T operator/(T s) const { return {T(x / s), T(y / s), T(z / s)}; }
    constexpr XVVector3T& operator+=(const XVVector3T& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr XVVector3T& operator-=(const XVVector3T& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr XVVector3T& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr XVVector3T& operator/=(T s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const XVVector3T& o) const = default;

    constexpr T dot(const XVVector3T& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr XVVector3T cross(const XVVector3T& o) const
    {
        // Right-handed: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1), and swapping the operands flips the
        // sign.
        return {T(y * o.z - z * o.y), T(z * o.x - x * o.z), T(x * o.y - y * o.x)};
    }
    constexpr T lengthSquared() const { return dot(*this); }
    T length() const { return static_cast<T>(std::sqrt(lengthSquared())); }
    // The unit vector in this direction; the zero vector stays zero.
    XVVector3T normalized() const
    {
        const T len = length();
        // A NaN length fails the comparison too and gives the zero vector, as does a vector whose
        // squares underflow: 1e-200 squared is 0 in double.
        return len > T(0) ? *this / len : XVVector3T{};
    }
};

template <typename T>
struct XVVector4T {
    T x{}, y{}, z{}, w{};

    constexpr XVVector4T() = default;
    constexpr XVVector4T(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr T& operator[](std::size_t i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr const T& operator[](std::size_t i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    constexpr XVVector4T operator+(const XVVector4T& o) const
    {
        return {T(x + o.x), T(y + o.y), T(z + o.z), T(w + o.w)};
    }
    constexpr XVVector4T operator-(const XVVector4T& o) const
    {
        return {T(x - o.x), T(y - o.y), T(z - o.z), T(w - o.w)};
    }
    constexpr XVVector4T operator*(T s) const { return {T(x * s), T(y * s), T(z * s), T(w * s)}; }
    constexpr bool operator==(const XVVector4T& o) const = default;

    constexpr T dot(const XVVector4T& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    T length() const { return static_cast<T>(std::sqrt(dot(*this))); }

    // Colour view for XVVector4T<unsigned char>.
    constexpr T r() const { return x; }
    constexpr T g() const { return y; }
    constexpr T b() const { return z; }
    constexpr T a() const { return w; }
};

// T is deduced from both operands, so the scalar type must match exactly: with an XVVector3f v,
// 2.0f * v works and 2.0 * v does not compile.
template <typename T>
constexpr XVVector3T<T> operator*(T s, const XVVector3T<T>& v)
{
    return v * s;
}
template <typename T>
constexpr XVVector2T<T> operator*(T s, const XVVector2T<T>& v)
{
    return v * s;
}

using XVVector2d = XVVector2T<double>;
using XVVector3d = XVVector3T<double>;
using XVVector3f = XVVector3T<float>;
using XVColor = XVVector4T<unsigned char>;

// A virtual function, an extra member or padding would break these checks, and with them the
// layout of stored records.
static_assert(sizeof(XVVector2T<float>) == 8 && std::is_standard_layout_v<XVVector2T<float>>);
static_assert(sizeof(XVVector3T<double>) == 24 && std::is_standard_layout_v<XVVector3T<double>>);
// Trivially copyable, so colours may be copied as raw bytes, r first and a last.
static_assert(sizeof(XVVector4T<unsigned char>) == 4 && std::is_trivially_copyable_v<XVVector4T<unsigned char>>);

} // namespace Velmora::Oravex::Foundation
