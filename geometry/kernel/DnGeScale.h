#pragma once
// Per-axis scale factors in 3-d and 2-d; the defaults are all 1.

class DnGeMatrix3d;

class DnGeScale3d {
public:
    constexpr DnGeScale3d() = default;
    constexpr explicit DnGeScale3d(double s) : sx(s), sy(s), sz(s) {}
    constexpr DnGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}
    // Writes diag(sx, sy, sz) into the upper-left block of m and leaves the rest.
    void getMatrix(DnGeMatrix3d& m) const;

    static const DnGeScale3d kIdentity;

    double sx = 1.0;
    double sy = 1.0;
    double sz = 1.0;
};

class DnGeScale2d {
public:
    constexpr DnGeScale2d() = default;
    constexpr DnGeScale2d(double x, double y) : sx(x), sy(y) {}

    static const DnGeScale2d kIdentity;

    double sx = 1.0;
    double sy = 1.0;
};

inline constexpr DnGeScale3d DnGeScale3d::kIdentity{};
inline constexpr DnGeScale2d DnGeScale2d::kIdentity{};
