#include "geometry/curves/spline/DnGeKnotVector.h"

#include <cmath>

#include "geometry/kernel/DnGeInterval.h"

DnGeKnotVector::DnGeKnotVector(double tolerance) : m_tolerance(tolerance) {}

DnGeKnotVector::DnGeKnotVector(const DnGeKnotVector& other) : m_tolerance(other.m_tolerance)
{
    m_knots = other.m_knots;
}

DnGeKnotVector::~DnGeKnotVector() = default;

DnGeKnotVector& DnGeKnotVector::operator=(const DnGeKnotVector& other)
{
    if (this != &other) {
        m_knots = other.m_knots;
        m_tolerance = other.m_tolerance;
    }
    return *this;
}

DnGeKnotVector& DnGeKnotVector::operator=(const DnGeArray<double>& values)
{
    if (&values != &m_knots)
        m_knots = values;
    return *this;
}

DnGeKnotVector& DnGeKnotVector::setLength(int n)
{
    const int old = m_knots.length();
    m_knots.setLogicalLength(n);
    for (int i = old; i < m_knots.length(); ++i)
        m_knots[i] = 0.0;
    return *this;
}

int DnGeKnotVector::findSpan(int order, double t, DnGeInterval* span) const
{
    const int n = m_knots.length();
    if (n == 0)
        return -1;
    if (n == 1) {
        if (span != nullptr)
            span->set(m_knots[0], m_knots[0]);
        return 0;
    }
    if (order < 1)
        order = 1;
    // The spans a spline of this order uses are order-1 .. n-order-1; clamping into them keeps
    // a parameter at (or beyond) the last knot of a clamped spline in the last non-empty span
    // rather than in the empty one behind it. Order 1 (polylines) covers every segment.
    int lowest = order - 1;
    int highest = n - order - 1;
    if (highest < lowest) {
        lowest = 0;
        highest = n - 2;
    }
    int lo = order - 1;
    int hi = n - order;
    int mid = (lo + hi) / 2;
    // Each step moves lo up or hi down, so the search ends after at most n steps.
    while (lo < hi) {
        if (m_knots[mid] <= t) {
            lo = mid + 1;
            if (t < m_knots[mid + 1])
                break;
        } else {
            hi = mid - 1;
        }
        mid = (lo + hi) / 2;
    }
    if (mid < lowest)
        mid = lowest;
    if (mid > highest)
        mid = highest;
    if (span != nullptr)
        span->set(m_knots[mid], m_knots[mid + 1]);
    return mid;
}

int DnGeKnotVector::multiplicity(int i) const
{
    const int n = m_knots.length();
    if (i < 0 || i >= n)
        return 0;
    const double v = m_knots[i];
    int count = 0;
    for (int j = i; j < n && std::fabs(v - m_knots[j]) < m_tolerance; ++j)
        ++count;
    for (int j = i - 1; j >= 0 && std::fabs(v - m_knots[j]) < m_tolerance; --j)
        ++count;
    return count;
}

void DnGeKnotVector::getDistinctKnots(DnGeArray<double>& out) const
{
    const int n = m_knots.length();
    out.setLogicalLength(0);
    if (n == 0)
        return;
    out.setLogicalLength(n);
    if (out.length() < n) {
        out.setLogicalLength(0);
        return;
    }
    int kept = 0;
    out[kept++] = m_knots[0];
    for (int i = 1; i < n; ++i) {
        if (std::fabs(m_knots[i] - m_knots[i - 1]) > m_tolerance)
            out[kept++] = m_knots[i];
    }
    out.setLogicalLength(kept);
}

bool DnGeKnotVector::isEqualTo(const DnGeKnotVector& other) const
{
    const int n = m_knots.length();
    if (n != other.m_knots.length())
        return false;
    for (int i = 0; i < n; ++i) {
        // Tolerance m_tolerance; a NaN knot equals nothing.
        if (!(std::fabs(m_knots[i] - other.m_knots[i]) <= m_tolerance))
            return false;
    }
    return true;
}

DnGeKnotVector& DnGeKnotVector::reverse()
{
    const int n = m_knots.length();
    if (n == 0)
        return *this;
    const double first = m_knots[0];
    const double last = m_knots[n - 1];
    const double s = first + last;
    reverseArray(m_knots);
    for (int i = 0; i < n; ++i)
        m_knots[i] = s - m_knots[i];
    // The ends are set exactly: s - knot rounds, and the range must not move.
    m_knots[0] = first;
    m_knots[n - 1] = last;
    return *this;
}

void DnGeKnotVector::reverseArray(DnGeArray<double>& values)
{
    const int n = values.length();
    for (int i = 0; i < n / 2; ++i) {
        const double t = values[i];
        values[i] = values[n - 1 - i];
        values[n - 1 - i] = t;
    }
}

void DnGeKnotVector::reverseArray(DnGeArray<DnGePoint3d>& points)
{
    const int n = points.length();
    for (int i = 0; i < n / 2; ++i) {
        const DnGePoint3d t = points[i];
        points[i] = points[n - 1 - i];
        points[n - 1 - i] = t;
    }
}
