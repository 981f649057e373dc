#pragma once
// A point tied to surface parameters (code 8). It keeps the parameters and asks the surface
// to evaluate into its record on demand; the result stays valid until the parameters, the
// surface or the accumulated transform change. It is linked to its surface
// ("PointOnSurface_Surface", not holding it): a change of the surface drops the cached
// evaluation, the surface's deletion makes the point forget it (queries then give zero).

#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpSurface.h"
#include "geometry/kernel/DnGeSurfaceEvalRecord.h"

class DnGeImpPointOnSurface : public DnGeImpPointEnt3d {
public:
    DnGeImpPointOnSurface();
    explicit DnGeImpPointOnSurface(DnGeImpSurface* surface);
    DnGeImpPointOnSurface(DnGeImpSurface* surface, const DnGePoint2d& uv);
    DnGeImpPointOnSurface(const DnGeImpPointOnSurface& other);
    DnGeImpPointOnSurface& operator=(const DnGeImpPointOnSurface& other);
    ~DnGeImpPointOnSurface() override;

    void setSurface(DnGeImpSurface* surface);
    void setParameter(const DnGePoint2d& uv);
    void setParameterAndPoint(const DnGePoint2d& uv, const DnGePoint3d& point);
    DnGePoint2d parameter() const { return {m_record.u, m_record.v}; }
    DnGeImpSurface* surface() const { return m_surface; }
    const DnGeMatrix3d* transform() const { return m_transform; }

    // The point at uv (the parameters are stored first); zero without a surface.
    DnGePoint3d point(const DnGePoint2d& uv);
    DnGePoint3d point3d() const override;
    // The unit normal at the current parameters; zero without a surface.
    DnGeVector3d normal() const;

    void clearEvaluatorData();
    void clearTransform();
    void invalidate();

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpPointOnSurface* copy(const DnGeImpObject* owner) const override;
    DnGeImpPointOnSurface* copy() const override;
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    void transformBy(const DnGeMatrix3d& matrix) override;
    void linkedObjectModified(DnGeLink* link) override;
    void linkedObjectDeleted(DnGeLink* link) override;

private:
    void copyFrom(const DnGeImpPointOnSurface& other);

    DnGeImpSurface* m_surface = nullptr;
    mutable DnGeSurfaceEvalRecord m_record;
    DnGeMatrix3d* m_transform = nullptr; // owned; m_record.transform points to it
};
