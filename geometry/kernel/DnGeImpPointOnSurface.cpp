/*
 * Evaluates a point and a normal on a surface lazily, caching both in a mutable record that const
 * queries fill. The point itself owns the transform and deletes the record's evaluator data by
 * hand, while m_record.transform only borrows m_transform. Code that allocates or frees the matrix
 * must therefore update both pointers. The link made in setSurface brings in the callbacks that
 * drop the cache when the surface changes or is deleted.
 */
#include "geometry/kernel/DnGeImpPointOnSurface.h"

#include <new>

#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {
constexpr const char* kSurfaceLinkKind = kDnGeLinkPointOnSurface;
}

DnGeImpPointOnSurface::DnGeImpPointOnSurface() { setStoredCode(DnGeEntityId::kPointOnSurface); }

DnGeImpPointOnSurface::DnGeImpPointOnSurface(DnGeImpSurface* surface) : DnGeImpPointOnSurface() { setSurface(surface); }

DnGeImpPointOnSurface::DnGeImpPointOnSurface(DnGeImpSurface* surface, const DnGePoint2d& uv)
    : DnGeImpPointOnSurface(surface)
{
    setParameter(uv);
}

DnGeImpPointOnSurface::DnGeImpPointOnSurface(const DnGeImpPointOnSurface& other) : DnGeImpPointEnt3d(other)
{
    copyFrom(other);
}

DnGeImpPointOnSurface& DnGeImpPointOnSurface::operator=(const DnGeImpPointOnSurface& other)
{
    if (this != &other) {
        DnGeImpPointEnt3d::operator=(other);
        copyFrom(other);
        notifyModified();
    }
    return *this;
}

void DnGeImpPointOnSurface::copyFrom(const DnGeImpPointOnSurface& other)
{
    setSurface(other.m_surface);
    // Needed even after setSurface, which returns early when both points share a surface and then
    // leaves the old transform and evaluator data in place.
    clearEvaluatorData();
    clearTransform();
    if (other.m_transform != nullptr) {
        m_transform = new (std::nothrow) DnGeMatrix3d(*other.m_transform);
    }
    // Values and validity are copied; the evaluator data belongs to the other record alone.
    DnGeEvaluatorDataSurface* keep = nullptr;
    // The assignment may overwrite both pointers in the record, so they are set again right after
    // it. Sharing evaluatorData would let two points delete the same object.
    m_record = other.m_record;
    m_record.evaluatorData = keep;
    m_record.transform = m_transform;
    // The nothrow allocation gives null on failure. The copied values were computed under the
    // transform, so they are then marked as not valid.
    if (other.m_transform != nullptr && m_transform == nullptr)
        m_record.validity = 0;
}

DnGeImpPointOnSurface::~DnGeImpPointOnSurface()
{
    clearTransform();
    if (m_surface != nullptr)
        removeLink(m_surface, kSurfaceLinkKind);
    m_surface = nullptr;
}

void DnGeImpPointOnSurface::setSurface(DnGeImpSurface* surface)
{
    // The same surface again leaves link, transform and cached values as they are.
    if (surface == m_surface)
        return;
    if (m_surface != nullptr)
        removeLink(m_surface, kSurfaceLinkKind);
    // A null surface needs no link.
    if (surface != nullptr)
        addLink(surface, kSurfaceLinkKind);
    m_surface = surface;
    // This also drops the evaluator data and the validity mask. The parameters u and v stay, so
    // the next query evaluates the new surface at the old parameters.
    clearTransform();
    notifyModified();
}

void DnGeImpPointOnSurface::setParameter(const DnGePoint2d& uv)
{
    m_record.u = uv.x;
    m_record.v = uv.y;
    m_record.invalidate();
    notifyModified();
}

void DnGeImpPointOnSurface::setParameterAndPoint(const DnGePoint2d& uv, const DnGePoint3d& point)
{
    setParameter(uv);
    // Must follow setParameter, which invalidates the record and would discard the supplied point.
    m_record.setPoint(point);
}

DnGePoint3d DnGeImpPointOnSurface::point(const DnGePoint2d& uv)
{
    // Without a surface uv is not stored here, whereas setParameter stores it regardless.
    if (m_surface == nullptr)
        return DnGePoint3d::kOrigin;
    setParameter(uv);
    return point3d();
}

DnGePoint3d DnGeImpPointOnSurface::point3d() const
{
    if (m_surface == nullptr)
        return DnGePoint3d::kOrigin;
    if (!m_record.has(DnGeSurfaceEvalRecord::kPoint))
        m_surface->evaluate(0, m_record, false);
    return m_record.has(DnGeSurfaceEvalRecord::kPoint) ? m_record.point : DnGePoint3d::kOrigin;
}

DnGeVector3d DnGeImpPointOnSurface::normal() const
{
    if (m_surface == nullptr)
        return DnGeVector3d::kZero;
    // The normal has its own validity bit, so a cached point does not spare this evaluation, and a
    // normal that could not be computed is answered as zero.
    if (!m_record.has(DnGeSurfaceEvalRecord::kNormal))
        m_surface->evaluateNormal(m_record);
    return m_record.has(DnGeSurfaceEvalRecord::kNormal) ? m_record.normal : DnGeVector3d::kZero;
}

void DnGeImpPointOnSurface::clearEvaluatorData()
{
    delete m_record.evaluatorData;
    // Set to null because this runs repeatedly, also from clearTransform and the destructor; a
    // second delete then does nothing.
    m_record.evaluatorData = nullptr;
    m_record.validity = 0;
}

void DnGeImpPointOnSurface::clearTransform()
{
    // Values computed under the transform lose their meaning with it, so they go too.
    clearEvaluatorData();
    delete m_transform;
    m_transform = nullptr;
    m_record.transform = nullptr;
}

void DnGeImpPointOnSurface::invalidate() { m_record.invalidate(); }

bool DnGeImpPointOnSurface::isKindOf(int code, bool useStored) const
{
    if (code == DnGeEntityId::kPointOnSurface)
        return true;
    return DnGeImpPointEnt3d::isKindOf(code, useStored);
}

// The stored code plays no part here, unlike in the point on a curve.
int DnGeImpPointOnSurface::type(bool) const { return DnGeEntityId::kPointOnSurface; }

DnGeImpPointOnSurface* DnGeImpPointOnSurface::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpPointOnSurface(*this);
}

DnGeImpPointOnSurface* DnGeImpPointOnSurface::copy() const { return new DnGeImpPointOnSurface(*this); }

bool DnGeImpPointOnSurface::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    if (other.type(true) != type(true) || !other.isKindOf(DnGeEntityId::kPointOnSurface, false))
        return false;
    const auto& p = static_cast<const DnGeImpPointOnSurface&>(other);
    if (m_surface != p.m_surface) {
        if (m_surface == nullptr || p.m_surface == nullptr || !m_surface->isEqualTo(*p.m_surface, tol))
            return false;
    }
    // Each point owns its matrix, so for two different points equal pointers mean that neither has
    // a transform.
    if (m_transform != p.m_transform) {
        if (m_transform == nullptr || p.m_transform == nullptr || !m_transform->isEqualTo(*p.m_transform))
            return false;
    }
    // Only the points are compared, not u and v: at the pole of a sphere, different longitudes
    // give equal points.
    return point3d().isEqualTo(p.point3d(), tol);
}

void DnGeImpPointOnSurface::transformBy(const DnGeMatrix3d& matrix)
{
    clearEvaluatorData();
    if (m_transform == nullptr) {
        m_transform = new (std::nothrow) DnGeMatrix3d(matrix);
    } else {
        // The new matrix acts after those already accumulated. A shift by (1,0,0) followed by a
        // scaling by 2 takes the origin to (1,0,0) and then to (2,0,0); the opposite order would
        // give (1,0,0).
        m_transform->preMultiplyBy(matrix);
    }
    // The first transform allocates the matrix, so the record's borrowed pointer has to be
    // refreshed.
    m_record.transform = m_transform;
    notifyTransformed(matrix);
}

// Parameters and transform survive a change of the surface; the next query evaluates again with
// them.
void DnGeImpPointOnSurface::linkedObjectModified(DnGeLink*) { clearEvaluatorData(); }

void DnGeImpPointOnSurface::linkedObjectDeleted(DnGeLink*)
{
    // With the pointer cleared, the destructor and setSurface do not try to unlink from the
    // deleted surface.
    m_surface = nullptr;
    clearEvaluatorData();
}
