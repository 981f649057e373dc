#pragma once
// Tolerance record of the geometry library: one distance for comparing points and one for
// comparing vectors. The process-wide default is a constant built before any other use and
// serves every operation that is given no tolerance; callers build their own records.

class DnGeTol {
public:
    constexpr DnGeTol() = default;
    constexpr DnGeTol(double equalPoint, double equalVector) : m_equalPoint(equalPoint), m_equalVector(equalVector) {}

    constexpr double equalPoint() const { return m_equalPoint; }
    constexpr double equalVector() const { return m_equalVector; }
    void setEqualPoint(double value) { m_equalPoint = value; }
    void setEqualVector(double value) { m_equalVector = value; }

private:
    double m_equalPoint = 1e-10;
    double m_equalVector = 1e-12;
};

// The global default tolerance (points 1e-10, vectors 1e-12); never changed.
inline constexpr DnGeTol gDnGeDefaultTol{};
