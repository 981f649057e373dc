/*
 * Holds pairs of doubles as separate vector and point types, so the compiler keeps directions and
 * positions apart. Both default to zero, and their mutators change the value in place and return
 * it for chaining.
 */
#pragma once
// Plain 2-d vector and point values (a 2-d point also serves as a surface parameter pair).

class DnGeVector2d {
public:
    constexpr DnGeVector2d() = default;
    constexpr DnGeVector2d(double xv, double yv) : x(xv), y(yv) {}
    DnGeVector2d& set(double xv, double yv)
    {
        x = xv;
        y = yv;
        return *this;
    }
    // Reverses the direction in place; callers that need the original must copy it first.
    DnGeVector2d& negate()
    {
        x = -x;
        y = -y;
        return *this;
    }

    static const DnGeVector2d kXAxis;
    static const DnGeVector2d kYAxis;

    double x = 0.0;
    double y = 0.0;
};

class DnGePoint2d {
public:
    constexpr DnGePoint2d() = default;
    constexpr DnGePoint2d(double xv, double yv) : x(xv), y(yv) {}
    DnGePoint2d& set(double xv, double yv)
    {
        x = xv;
        y = yv;
        return *this;
    }

    static const DnGePoint2d kOrigin;

    double x = 0.0;
    double y = 0.0;
};

inline constexpr DnGeVector2d DnGeVector2d::kXAxis{1.0, 0.0};
inline constexpr DnGeVector2d DnGeVector2d::kYAxis{0.0, 1.0};
inline constexpr DnGePoint2d DnGePoint2d::kOrigin{0.0, 0.0};
