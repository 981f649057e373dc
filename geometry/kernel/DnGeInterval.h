#pragma once
// Parameter interval of the geometry library. DnGeImpInterval is the value record (embedded in
// curves, or owned by a DnGeInterval handle); each end is bounded only where its flag is set,
// and comparisons use the record's own tolerance.

#include <cstdint>

class DnGeInterval;

class DnGeImpInterval {
public:
    explicit DnGeImpInterval(double tol = 1e-12);
    DnGeImpInterval(double lower, double upper, double tol = 1e-12);
    // Copies the values and the bound flags; the copy belongs to no handle.
    DnGeImpInterval(const DnGeImpInterval& other);
    DnGeImpInterval& operator=(const DnGeImpInterval& other);

    DnGeImpInterval& set(double lower, double upper);
    DnGeImpInterval& set();
    // [bound, +inf) when boundedBelow, else (-inf, bound].
    DnGeImpInterval& set(bool boundedBelow, double bound);
    DnGeImpInterval& setLower(double value);
    DnGeImpInterval& setUpper(double value);
    void setTolerance(double tol) { m_tol = tol; }

    // The stored values, whatever the flags.
    void getBounds(double& lower, double& upper) const;
    double lowerBound() const { return m_lower; }
    double upperBound() const { return m_upper; }
    double tolerance() const { return m_tol; }

    bool isBoundedAbove() const { return (m_flags & kBoundedAbove) != 0; }
    bool isBoundedBelow() const { return (m_flags & kBoundedBelow) != 0; }
    bool isBounded() const { return isBoundedAbove() && isBoundedBelow(); }
    bool isUnbounded() const { return !isBoundedAbove() && !isBoundedBelow(); }
    bool isSingleton() const;
    // 0 for a singleton, -1 unless bounded at both ends, else upper - lower.
    double length() const;

    bool contains(double value) const;
    bool isGreaterThan(double value) const;
    bool operator<(const DnGeImpInterval& other) const;
    bool operator>(const DnGeImpInterval& other) const { return other < *this; }
    bool isDisjoint(const DnGeImpInterval& other) const;
    bool isOverlapping(const DnGeImpInterval& other) const { return !isDisjoint(other); }
    bool isEqualAtLower(const DnGeImpInterval& other) const;
    bool isEqualAtUpper(const DnGeImpInterval& other) const;
    bool isEqualAtLower(double value) const;
    bool isEqualAtUpper(double value) const;
    bool operator==(const DnGeImpInterval& other) const;
    bool operator!=(const DnGeImpInterval& other) const { return !(*this == other); }

    // Moves bounded ends outwards to include value; unbounded ends stay unbounded.
    void extendToInclude(double value);
    double boundOrZero() const;
    // Writes the overlap's bounds and flags into result; false when both of its ends are
    // bounded and they cross by more than this interval's tolerance.
    bool intersectWith(const DnGeImpInterval& other, DnGeImpInterval& result) const;

    DnGeInterval* owner() const { return m_owner; }

private:
    friend class DnGeInterval;
    static constexpr std::uint16_t kBoundedAbove = 1;
    static constexpr std::uint16_t kBoundedBelow = 2;

    double m_lower = 0.0;
    double m_upper = 0.0;
    double m_tol = 1e-12;
    std::uint16_t m_flags = 0;
    DnGeInterval* m_owner = nullptr;
};

// Public handle of an interval: owns a heap DnGeImpInterval (mark 37) and frees it once.
class DnGeInterval {
public:
    explicit DnGeInterval(double tol = 1e-12);
    DnGeInterval(const DnGeInterval& other);
    DnGeInterval& operator=(const DnGeInterval& other);
    ~DnGeInterval();

    DnGeInterval& set(double lower, double upper);
    DnGeImpInterval* impl() const { return m_impl; }
    int ownershipMark() const { return m_mark; }

private:
    DnGeImpInterval* m_impl = nullptr;
    int m_mark = 0;
};
