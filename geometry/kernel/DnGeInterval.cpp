/*
 * Implements an interval whose ends can each be open, and a handle that owns one such record on
 * the heap. The flags decide which stored bounds count: a number under a cleared flag can still be
 * read, but comparisons skip it. Tolerance comes from one of the two records compared, so swapping
 * operands with different tolerances can change the answer. The handle forwards to its record and
 * must restore the record's owner after assigning to it, because record assignment clears that
 * pointer.
 */
#include "geometry/kernel/DnGeInterval.h"

#include <cmath>
#include <new>

#include "geometry/kernel/DnGeMath.h"

DnGeImpInterval::DnGeImpInterval(double tol) : m_tol(tol) {}

DnGeImpInterval::DnGeImpInterval(double lower, double upper, double tol)
    : m_lower(lower), m_upper(upper), m_tol(tol), m_flags(kBoundedAbove | kBoundedBelow)
{
}

DnGeImpInterval::DnGeImpInterval(const DnGeImpInterval& other)
    : m_lower(other.m_lower),
      m_upper(other.m_upper),
      m_tol(other.m_tol),
      m_flags(other.m_flags & (kBoundedAbove | kBoundedBelow))
{
}

DnGeImpInterval& DnGeImpInterval::operator=(const DnGeImpInterval& other)
{
    m_lower = other.m_lower;
    m_upper = other.m_upper;
    m_tol = other.m_tol;
    m_flags = other.m_flags & (kBoundedAbove | kBoundedBelow);
    m_owner = nullptr;
    return *this;
}

DnGeImpInterval& DnGeImpInterval::set(double lower, double upper)
{
    m_lower = lower;
    m_upper = upper;
    m_flags = kBoundedAbove | kBoundedBelow;
    return *this;
}

// Opens both ends by clearing the flags only; getBounds still returns the old numbers.
DnGeImpInterval& DnGeImpInterval::set()
{
    m_flags = 0;
    return *this;
}

// Replaces both flags, so the other end becomes open, whereas setLower and setUpper add one flag.
// On [2, 5], set(true, 3) gives [3, +inf) but setLower(3) gives [3, 5].
DnGeImpInterval& DnGeImpInterval::set(bool boundedBelow, double bound)
{
    if (boundedBelow) {
        m_lower = bound;
        m_flags = kBoundedBelow;
    } else {
        m_upper = bound;
        m_flags = kBoundedAbove;
    }
    return *this;
}

DnGeImpInterval& DnGeImpInterval::setLower(double value)
{
    m_lower = value;
    m_flags |= kBoundedBelow;
    return *this;
}

DnGeImpInterval& DnGeImpInterval::setUpper(double value)
{
    m_upper = value;
    m_flags |= kBoundedAbove;
    return *this;
}

void DnGeImpInterval::getBounds(double& lower, double& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

bool DnGeImpInterval::isSingleton() const { return isBounded() && isEqualWithin(m_lower, m_upper, m_tol); }

double DnGeImpInterval::length() const
{
    // Tested first so that bounds equal within tolerance give exactly 0 instead of a tiny
    // difference.
    if (isSingleton())
        return 0.0;
    if (!isBounded())
        return -1.0;
    return m_upper - m_lower;
}

// Bounded ends are widened by the tolerance and open ends accept everything. For [0, 10] with
// tolerance 0.1, 10.05 is inside and 10.2 is not.
bool DnGeImpInterval::contains(double value) const
{
    if (isBoundedBelow() && value < m_lower - m_tol)
        return false;
    if (isBoundedAbove() && value > m_upper + m_tol)
        return false;
    return true;
}

bool DnGeImpInterval::isGreaterThan(double value) const { return isBoundedBelow() && m_lower - m_tol > value; }

// The gap must exceed the other interval's tolerance. [0, 1] and [1, 2] merely touch, so neither
// is less than the other and they count as overlapping.
bool DnGeImpInterval::operator<(const DnGeImpInterval& other) const
{
    return isBoundedAbove() && other.isGreaterThan(m_upper);
}

bool DnGeImpInterval::isDisjoint(const DnGeImpInterval& other) const { return *this > other || *this < other; }

// Two open ends are equal whatever numbers they store; an open end never equals a bounded one.
bool DnGeImpInterval::isEqualAtLower(const DnGeImpInterval& other) const
{
    if (!isBoundedBelow() && !other.isBoundedBelow())
        return true;
    if (isBoundedBelow() != other.isBoundedBelow())
        return false;
    return std::fabs(m_lower - other.m_lower) <= m_tol;
}

bool DnGeImpInterval::isEqualAtUpper(const DnGeImpInterval& other) const
{
    if (!isBoundedAbove() && !other.isBoundedAbove())
        return true;
    if (isBoundedAbove() != other.isBoundedAbove())
        return false;
    return std::fabs(m_upper - other.m_upper) <= m_tol;
}

bool DnGeImpInterval::isEqualAtLower(double value) const
{
    return isBoundedBelow() && std::fabs(m_lower - value) <= m_tol;
}

bool DnGeImpInterval::isEqualAtUpper(double value) const
{
    return isBoundedAbove() && std::fabs(m_upper - value) <= m_tol;
}

bool DnGeImpInterval::operator==(const DnGeImpInterval& other) const
{
    return isEqualAtUpper(other) && isEqualAtLower(other);
}

void DnGeImpInterval::extendToInclude(double value)
{
    if (isBoundedBelow() && value < m_lower)
        m_lower = value;
    if (isBoundedAbove() && value > m_upper)
        m_upper = value;
}

// The upper bound takes precedence: [2, 5] gives 5 and [2, +inf) gives 2.
double DnGeImpInterval::boundOrZero() const
{
    if (isBoundedAbove())
        return m_upper;
    if (isBoundedBelow())
        return m_lower;
    return 0.0;
}

// Takes the larger lower and the smaller upper bound, so [0, 10] with [4, +inf) gives [4, 10]. An
// end open in both keeps result's old number with its flag cleared. The bounds are gathered in
// locals before result is written, so result may be either operand.
bool DnGeImpInterval::intersectWith(const DnGeImpInterval& other, DnGeImpInterval& result) const
{
    std::uint16_t flags = 0;
    double lower = result.m_lower;
    double upper = result.m_upper;
    if (isBoundedBelow() || other.isBoundedBelow()) {
        flags |= kBoundedBelow;
        if (isBoundedBelow()) {
            lower = m_lower;
            if (other.isBoundedBelow() && other.m_lower > lower)
                lower = other.m_lower;
        } else {
            lower = other.m_lower;
        }
    }
    if (isBoundedAbove() || other.isBoundedAbove()) {
        flags |= kBoundedAbove;
        if (isBoundedAbove()) {
            upper = m_upper;
            if (other.isBoundedAbove() && other.m_upper < upper)
                upper = other.m_upper;
        } else {
            upper = other.m_upper;
        }
    }
    result.m_lower = lower;
    result.m_upper = upper;
    result.m_flags = flags;
    // Only two bounded ends can cross. [0, 4] with [6, 9] stores lower 6 and upper 4 and returns
    // false, so callers must check the return value before using result.
    if (!result.isBounded())
        return true;
    return result.m_upper + m_tol >= result.m_lower;
}

namespace {
constexpr int kOwnedMark = 37;
}

// A failed allocation leaves a null record and mark 0, which is why the other methods test m_impl
// before using it.
DnGeInterval::DnGeInterval(double tol)
{
    m_impl = new (std::nothrow) DnGeImpInterval(tol);
    if (m_impl != nullptr) {
        m_impl->m_owner = this;
        m_mark = kOwnedMark;
    }
}

// Allocates its own record first, then copies the values and tolerance, so two handles never share
// a record. If other has no record, this one stays unbounded at 1e-12.
DnGeInterval::DnGeInterval(const DnGeInterval& other) : DnGeInterval(1e-12)
{
    if (m_impl != nullptr && other.m_impl != nullptr) {
        *m_impl = *other.m_impl;
        m_impl->m_owner = this;
    }
}

DnGeInterval& DnGeInterval::operator=(const DnGeInterval& other)
{
    if (this != &other && m_impl != nullptr && other.m_impl != nullptr) {
        *m_impl = *other.m_impl;
        m_impl->m_owner = this;
    }
    return *this;
}

DnGeInterval::~DnGeInterval()
{
    // A positive mark means this handle owns the record.
    if (m_mark > 0)
        delete m_impl;
    m_impl = nullptr;
    m_mark = 0;
}

DnGeInterval& DnGeInterval::set(double lower, double upper)
{
    if (m_impl != nullptr)
        m_impl->set(lower, upper);
    return *this;
}
