#pragma once
// An opaque handle made by the external geometry library for an entity, kept linked to that
// entity ("Entity_ExternalObj"). The link holds it; it deletes itself when the entity is
// modified, transformed or re-bounded, and dies with the entity. Copies share the handle,
// which the library is asked to delete once, when the last copy goes.

#include <memory>

#include "geometry/kernel/DnGeImpObject.h"

class DnGeImpExternalObject : public DnGeImpObject {
public:
    // kind: 28 for a surface's handle, 15 for a curve's.
    DnGeImpExternalObject(void* handle, int kind);
    DnGeImpExternalObject(const DnGeImpExternalObject& other);
    DnGeImpExternalObject& operator=(const DnGeImpExternalObject&) = delete;
    ~DnGeImpExternalObject() override;

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpExternalObject* copy(const DnGeImpObject* owner) const override;
    DnGeImpExternalObject* copy() const override;
    void linkedObjectModified(DnGeLink* link) override;
    void linkedObjectDeleted(DnGeLink* link) override;
    void linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& matrix) override;
    void linkedObjectDomainChanged(DnGeLink* link) override;

    void* handle() const { return m_handle.get(); }
    int kind() const { return m_kind; }

    // Hands a handle of that kind to the library's matching delete entry.
    static void deleteHandle(void* handle, int kind);

private:
    std::shared_ptr<void> m_handle;
    int m_kind;
};
