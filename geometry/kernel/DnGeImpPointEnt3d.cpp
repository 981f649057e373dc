/*
 * Answers kind, equality and coincidence questions for point-like entities, and implements the
 * free position that stores its own coordinates. The base class reaches coordinates only through
 * point3d, so isOn works for each derived point whether its location is stored or evaluated.
 * Changes to the position end in a notification: notifyModified after setPoint and assignment,
 * notifyTransformed after transformBy.
 */
#include "geometry/kernel/DnGeImpPointEnt3d.h"

#include <new>

#include "geometry/kernel/DnGeMatrix3d.h"

bool DnGeImpPointEnt3d::isKindOf(int code, bool useStored) const
{
    // The sign of the stored code picks the family: with useStored and a negative code the entity
    // answers to kPointEnt2d and no longer matches kPointEnt3d at this level.
    const int own = useStored && storedCode() < 0 ? DnGeEntityId::kPointEnt2d : DnGeEntityId::kPointEnt3d;
    if (code == own)
        return true;
    return DnGeImpEntity3d::isKindOf(code, useStored);
}

bool DnGeImpPointEnt3d::isOn(const DnGePoint3d& point, const DnGeTol& tol) const
{
    return point.isEqualTo(point3d(), tol);
}

DnGeImpPosition3d::DnGeImpPosition3d(const DnGePoint3d& point) : m_point(point)
{
    setStoredCode(DnGeEntityId::kPosition3d);
}

DnGeImpPosition3d::DnGeImpPosition3d(double x, double y, double z) : DnGeImpPosition3d(DnGePoint3d(x, y, z)) {}

DnGeImpPosition3d::DnGeImpPosition3d(const DnGeImpPosition3d& other) : DnGeImpPointEnt3d(other), m_point(other.m_point)
{
}

DnGeImpPosition3d& DnGeImpPosition3d::operator=(const DnGeImpPosition3d& other)
{
    if (this != &other) {
        DnGeImpPointEnt3d::operator=(other);
        m_point = other.m_point;
        notifyModified();
    }
    return *this;
}

void DnGeImpPosition3d::setPoint(const DnGePoint3d& point)
{
    m_point = point;
    notifyModified();
}

bool DnGeImpPosition3d::isKindOf(int code, bool useStored) const
{
    if (code == (useStored ? type(true) : DnGeEntityId::kPosition3d))
        return true;
    return DnGeImpPointEnt3d::isKindOf(code, useStored);
}

int DnGeImpPosition3d::type(bool useStored) const
{
    if (!useStored)
        return DnGeEntityId::kPosition3d;
    // The sign is stripped, so a stored code of -5 is reported as 5.
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpPosition3d* DnGeImpPosition3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpPosition3d(*this);
}

DnGeImpPosition3d* DnGeImpPosition3d::copy() const { return new DnGeImpPosition3d(*this); }

bool DnGeImpPosition3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    // The class test ignores the stored code and has to pass before the static_cast below.
    // Comparing type(true) also separates positions whose stored codes differ in magnitude.
    if (!other.isKindOf(DnGeEntityId::kPosition3d, false) || other.type(true) != type(true))
        return false;
    return m_point.isEqualTo(static_cast<const DnGeImpPosition3d&>(other).m_point, tol);
}

void DnGeImpPosition3d::transformBy(const DnGeMatrix3d& matrix)
{
    m_point.transformBy(matrix);
    notifyTransformed(matrix);
}
