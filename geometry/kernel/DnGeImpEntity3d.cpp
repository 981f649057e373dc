/*
 * Manages the ties between an entity and what hangs on it: the public 3-d and 2-d handles, the
 * signed stored type code, and the external library's handle kept through a link. Motions,
 * mirroring and scaling are turned into a matrix here and handed to the subclass's transformBy.
 * Entity and handle point at each other, so attaching, replacing and destroying must clear both
 * sides, and m_ownsWrapper decides whether the entity deletes its 3-d handle.
 */
#include "geometry/kernel/DnGeImpEntity3d.h"

#include <new>

#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeImpExternalObject.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGePlane.h"

namespace {
constexpr const char* kExternalLinkKind = kDnGeLinkExternalObject;
}

DnGeImpEntity3d::DnGeImpEntity3d(const DnGeImpEntity3d& other) : DnGeImpObject(other), m_storedCode(other.m_storedCode)
{
}

// The target keeps its own handles and ownership flag, so a handle bound before the assignment
// stays bound to the same object.
DnGeImpEntity3d& DnGeImpEntity3d::operator=(const DnGeImpEntity3d& other)
{
    if (this != &other)
        m_storedCode = other.m_storedCode;
    return *this;
}

DnGeImpEntity3d::~DnGeImpEntity3d() { dropWrappers(); }

// A handle the entity made is deleted with it; a user's handle that outlives the entity is
// only detached, so that neither side deletes the other a second time.
void DnGeImpEntity3d::dropWrappers()
{
    // The members are cleared before a handle is touched, so a call back into this entity during
    // the delete finds nothing left to drop.
    DnGeEntity3d* handle = m_wrapper;
    DnGeEntity2d* handle2d = m_wrapper2d;
    const bool owns = m_ownsWrapper != 0;
    m_wrapper = nullptr;
    m_wrapper2d = nullptr;
    m_ownsWrapper = 0;
    // A handle that has since been pointed at another entity is left alone.
    if (handle != nullptr && handle->m_impl == this) {
        handle->m_impl = nullptr;
        handle->m_mark = DnGeEntity3d::kReferenceMark;
        if (owns)
            delete handle;
        else
            handle->m_mark = 0;
    }
    if (handle2d != nullptr && handle2d->m_impl == this) {
        handle2d->m_impl = nullptr;
        handle2d->m_mark = 0;
    }
}

bool DnGeImpEntity3d::isKindOf(int code, bool useStored) const
{
    // With useStored a 2-d variant answers to the 2-d entity code in place of the 3-d one; without
    // it the sign is ignored.
    if (useStored) {
        if (code == (m_storedCode < 0 ? DnGeEntityId::kEntity2d : DnGeEntityId::kEntity3d))
            return true;
    } else if (code == DnGeEntityId::kEntity3d) {
        return true;
    }
    return DnGeImpObject::isKindOf(code, useStored);
}

void DnGeImpEntity3d::translateBy(const DnGeVector3d& vector) { transformBy(DnGeMatrix3d::translation(vector)); }

void DnGeImpEntity3d::rotateBy(double angle, const DnGeVector3d& axis, const DnGePoint3d& center)
{
    transformBy(DnGeMatrix3d::rotation(angle, axis, center));
}

void DnGeImpEntity3d::mirror(const DnGeImpPlanarEnt& plane)
{
    // Only a point and the normal are taken, so the bounds of the planar entity play no part.
    const DnGePlane temporary(plane.pointOnPlane(), plane.normal());
    transformBy(DnGeMatrix3d::mirroring(temporary));
}

void DnGeImpEntity3d::scaleBy(double factor, const DnGePoint3d& center)
{
    transformBy(DnGeMatrix3d::scaling(factor, center));
}

void* DnGeImpEntity3d::createExternalObject() const { return nullptr; }

void* DnGeImpEntity3d::externalObject()
{
    if (DnGeLink* link = findLink(kExternalLinkKind)) {
        // An existing link settles the answer: if its second object is of another kind the result
        // is null and no new handle is made.
        DnGeImpObject* other = link->secondObject();
        if (other != nullptr && other->isKindOf(DnGeEntityId::kExternalObject, false)) {
            return static_cast<DnGeImpExternalObject*>(other)->handle();
        }
        return nullptr;
    }
    void* handle = createExternalObject();
    if (handle == nullptr)
        return nullptr;
    // The kind must match the handle, since it later selects the delete entry; whatever is not a
    // surface counts as a curve.
    const int kind = isKindOf(DnGeEntityId::kSurface, true) ? DnGeEntityId::kSurface : DnGeEntityId::kCurve3d;
    DnGeImpExternalObject* external = new (this) DnGeImpExternalObject(handle, kind);
    if (external == nullptr) {
        DnGeImpExternalObject::deleteHandle(handle, kind);
        return nullptr;
    }
    addLink(external, kExternalLinkKind);
    // The link now holds it; without a link it is deleted here together with its handle.
    if (external->release())
        return nullptr;
    return handle;
}

void DnGeImpEntity3d::setWrapper(DnGeEntity3d* handle, int code)
{
    // An owned predecessor is deleted here, with its back pointer cleared first; one made by the
    // user is merely replaced.
    if (m_wrapper != nullptr && m_wrapper != handle && m_ownsWrapper) {
        DnGeEntity3d* old = m_wrapper;
        m_wrapper = nullptr;
        m_ownsWrapper = 0;
        old->m_impl = nullptr;
        old->m_mark = DnGeEntity3d::kReferenceMark;
        delete old;
    }
    // Setting the same handle again keeps the ownership flag.
    if (handle != m_wrapper)
        m_ownsWrapper = 0;
    m_wrapper = handle;
    setStoredCode(code);
}

void DnGeImpEntity3d::setWrapper2d(DnGeEntity2d* handle, int code)
{
    m_wrapper2d = handle;
    // Forces the sign that marks a 2-d variant: 18 and -18 are both stored as -18.
    setStoredCode(code < 0 ? code : -code);
}

DnGeEntity3d* DnGeImpEntity3d::wrapper(bool create)
{
    if (m_wrapper != nullptr || !create)
        return m_wrapper;
    DnGeEntity3d* handle = new (std::nothrow) DnGeEntity3d(this);
    if (handle == nullptr)
        return nullptr;
    // Set after construction because setWrapper clears the flag when it is given a new handle.
    m_ownsWrapper = 1;
    return handle;
}

void DnGeImpEntity3d::setVariantTypeCode(DnGeImpEntity3d& target, int code, int code2d) const
{
    target.setStoredCode(m_storedCode < 0 ? -code2d : code);
}

void DnGeImpEntity3d::forgetWrapper(const DnGeEntity3d* handle)
{
    if (m_wrapper == handle) {
        m_wrapper = nullptr;
        m_ownsWrapper = 0;
    }
}

void DnGeImpEntity3d::forgetWrapper2d(const DnGeEntity2d* handle)
{
    if (m_wrapper2d == handle)
        m_wrapper2d = nullptr;
}
