/*
 * Keeps an external library handle in a shared pointer whose deleter remembers the handle's kind,
 * so copies of the object share one handle. Notices from the link that the entity has changed make
 * the object delete itself.
 */
#include "geometry/kernel/DnGeImpExternalObject.h"

#include <new>

#include "geometry/kernel/DnGeExternalGeom.h"

namespace {
std::shared_ptr<void> shareHandle(void* handle, int kind)
{
    // Null gets an empty pointer, so the deleter is not run on it.
    if (handle == nullptr)
        return {};
    try {
        return std::shared_ptr<void>(handle, [kind](void* h) { DnGeImpExternalObject::deleteHandle(h, kind); });
    } catch (const std::bad_alloc&) {
        // shared_ptr has already run the deleter on the handle.
        return {};
    }
}
} // namespace

DnGeImpExternalObject::DnGeImpExternalObject(void* handle, int kind) : m_handle(shareHandle(handle, kind)), m_kind(kind)
{
}

DnGeImpExternalObject::DnGeImpExternalObject(const DnGeImpExternalObject& other)
    : DnGeImpObject(other), m_handle(other.m_handle), m_kind(other.m_kind)
{
}

DnGeImpExternalObject::~DnGeImpExternalObject() = default;

// Any kind other than kSurface is treated as a curve, so the kind given at construction must be
// the one the handle was made for.
void DnGeImpExternalObject::deleteHandle(void* handle, int kind)
{
    if (kind == DnGeEntityId::kSurface)
        deleteExternalSurface(handle);
    else
        deleteExternalCurve(handle);
}

bool DnGeImpExternalObject::isKindOf(int code, bool useStored) const
{
    if (code == DnGeEntityId::kExternalObject)
        return true;
    return DnGeImpObject::isKindOf(code, useStored);
}

int DnGeImpExternalObject::type(bool) const { return DnGeEntityId::kExternalObject; }

DnGeImpExternalObject* DnGeImpExternalObject::copy(const DnGeImpObject* owner) const
{
    // The copy constructor copies the shared pointer, so no second library handle is made.
    return new (owner) DnGeImpExternalObject(*this);
}

DnGeImpExternalObject* DnGeImpExternalObject::copy() const { return new DnGeImpExternalObject(*this); }

// The handle describes the entity as it was; any change makes it stale.
void DnGeImpExternalObject::linkedObjectModified(DnGeLink*) { delete this; }

// The link's hold deletes this object while the entity is destroyed.
void DnGeImpExternalObject::linkedObjectDeleted(DnGeLink*) {}

// After this call the object is gone; the code that sends the notice must not use it again.
void DnGeImpExternalObject::linkedObjectTransformed(DnGeLink*, const DnGeMatrix3d&) { delete this; }

void DnGeImpExternalObject::linkedObjectDomainChanged(DnGeLink*) { delete this; }
