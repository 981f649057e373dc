#pragma once
// Base of every geometric entity. Adds to the object its public handle (made by the user, or
// on demand by `wrapper(true)` and then owned by the entity), a signed stored type code
// (negative for the 2-d variant of a class) and the entity operations, which continue the
// object's virtual order:
//   9 isEqualTo, 10 transformBy, 11 translateBy, 12 rotateBy, 13 mirror, 14 scaleBy,
//   15 isOn, 16 createExternalObject, 17 externalObject.
// Every transformBy of a subclass ends with notifyTransformed(matrix).

#include <cstdint>

#include "geometry/kernel/DnGeImpObject.h"
#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeTol.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGeEntity2d;
class DnGeEntity3d;
class DnGeImpPlanarEnt;
class DnGeMatrix3d;

class DnGeImpEntity3d : public DnGeImpObject {
public:
    DnGeImpEntity3d() = default;
    // Copies the stored code; not the handle, not the links.
    DnGeImpEntity3d(const DnGeImpEntity3d& other);
    DnGeImpEntity3d& operator=(const DnGeImpEntity3d& other);
    ~DnGeImpEntity3d() override;

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override = 0;
    DnGeImpEntity3d* copy(const DnGeImpObject* owner) const override = 0;
    DnGeImpEntity3d* copy() const override = 0;

    virtual bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const = 0;
    virtual void transformBy(const DnGeMatrix3d& matrix) = 0;
    virtual void translateBy(const DnGeVector3d& vector);
    virtual void rotateBy(double angle, const DnGeVector3d& axis, const DnGePoint3d& center);
    virtual void mirror(const DnGeImpPlanarEnt& plane);
    virtual void scaleBy(double factor, const DnGePoint3d& center);
    virtual bool isOn(const DnGePoint3d& point, const DnGeTol& tol) const = 0;
    // Handle made by the optional external geometry library; null here and whenever the
    // library or its entry point is missing.
    virtual void* createExternalObject() const;
    // The external handle linked to this entity ("Entity_ExternalObj"), made on first use.
    virtual void* externalObject();

    // Handles ----------------------------------------------------------------------------
    void setWrapper(DnGeEntity3d* handle, int code);
    void setWrapper2d(DnGeEntity2d* handle, int code);
    // The handle; with create, makes one (owned by this entity) when there is none.
    DnGeEntity3d* wrapper(bool create);
    DnGeEntity2d* wrapper2d() const { return m_wrapper2d; }
    bool ownsWrapper() const { return m_ownsWrapper != 0; }
    // Stores code in target, or -code2d when this entity is a 2-d variant.
    void setVariantTypeCode(DnGeImpEntity3d& target, int code, int code2d) const;

    int storedCode() const { return m_storedCode; }
    void setStoredCode(int code) { m_storedCode = static_cast<std::int16_t>(code); }
    bool is2dVariant() const { return m_storedCode < 0; }

private:
    friend class DnGeEntity3d;
    friend class DnGeEntity2d;
    void forgetWrapper(const DnGeEntity3d* handle);
    void forgetWrapper2d(const DnGeEntity2d* handle);
    void dropWrappers();

    DnGeEntity3d* m_wrapper = nullptr;
    DnGeEntity2d* m_wrapper2d = nullptr;
    std::int16_t m_storedCode = 0;
    std::uint8_t m_ownsWrapper = 0;
};
