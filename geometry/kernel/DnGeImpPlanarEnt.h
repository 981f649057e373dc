#pragma once
// Planar entity: an unbounded plane (stored code 25) or a plane bounded in its parameters,
// such as a parallelogram (stored code 9 when built bounded). The point at (u, v) is
// origin + u * uAxis + v * vAxis; the axes need be neither unit nor orthogonal. Every setter
// notifies the entity's dependents.

#include <cstdint>

#include "geometry/kernel/DnGeImpSurface.h"

class DnGePlaneEvalData : public DnGeEvaluatorDataSurface {
public:
    DnGePoint3d origin;
    DnGeVector3d uAxis;
    DnGeVector3d vAxis;
};

class DnGeImpPlanarEnt : public DnGeImpSurface {
public:
    // The plane z = 0 with axes x and y.
    DnGeImpPlanarEnt();
    DnGeImpPlanarEnt(const DnGeImpPlanarEnt& other);
    DnGeImpPlanarEnt(const DnGePoint3d& origin, const DnGeVector3d& uAxis, const DnGeVector3d& vAxis, bool bounded);
    DnGeImpPlanarEnt(const DnGePoint3d& origin, const DnGeVector3d& normal);
    // The plane a x + b y + c z + d = 0.
    DnGeImpPlanarEnt(double a, double b, double c, double d);
    // Surface part, origin and axes; the bounds stay.
    DnGeImpPlanarEnt& operator=(const DnGeImpPlanarEnt& other);

    DnGeImpPlanarEnt& set(const DnGePoint3d& origin, const DnGeVector3d& uAxis, const DnGeVector3d& vAxis,
                          bool bounded);
    DnGeImpPlanarEnt& set(const DnGePoint3d& uPoint, const DnGePoint3d& origin, const DnGePoint3d& vPoint,
                          bool bounded);
    DnGeImpPlanarEnt& set(const DnGePoint3d& origin, const DnGeVector3d& normal);
    DnGeImpPlanarEnt& set(double a, double b, double c, double d);
    // Clears the bound flags; the stored code stays.
    DnGeImpPlanarEnt& makeUnbounded();

    // Unit normal (zero for degenerate axes), negated when the normal is reversed.
    DnGeVector3d normal() const;
    DnGePoint3d pointOnPlane() const { return m_origin; }
    const DnGeVector3d& uAxis() const { return m_uAxis; }
    const DnGeVector3d& vAxis() const { return m_vAxis; }
    double signedDistanceTo(const DnGePoint3d& point) const;
    void getCoordSystem(DnGePoint3d& origin, DnGeVector3d& uAxis, DnGeVector3d& vAxis) const;
    void getOrthoCoordSystem(DnGePoint3d& origin, DnGeVector3d& axis1, DnGeVector3d& axis2) const;
    bool isParallelTo(const DnGeImpPlanarEnt& other, const DnGeTol& tol = gDnGeDefaultTol) const;
    // The normal is perpendicular to the line's direction.
    bool isParallelTo(const DnGeImpLinearEnt3d& line, const DnGeTol& tol = gDnGeDefaultTol) const;
    // Where the line meets this entity, within the line's ends and this entity's bounds.
    bool intersectWith(const DnGeImpLinearEnt3d& line, DnGePoint3d& point, const DnGeTol& tol = gDnGeDefaultTol) const;
    // The line (unbounded, a ray or a segment, as the bounds cut it) where the two entities
    // meet; false for parallel entities or when they do not meet.
    bool intersectWith(const DnGeImpPlanarEnt& other, DnGeImpLinearEnt3d& line,
                       const DnGeTol& tol = gDnGeDefaultTol) const;
    bool isCoplanarTo(const DnGeImpPlanarEnt& other, const DnGeTol& tol = gDnGeDefaultTol) const;
    bool isWithinBounds(const DnGePoint3d& point, const DnGeTol& tol = gDnGeDefaultTol) const;
    bool isBounded() const { return m_boundFlags != 0; }

    // Entity and surface operations.
    using DnGeImpSurface::isOn;
    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpPlanarEnt* copy(const DnGeImpObject* owner) const override;
    DnGeImpPlanarEnt* copy() const override;
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    void transformBy(const DnGeMatrix3d& matrix) override;
    void translateBy(const DnGeVector3d& vector) override;
    void* createExternalObject() const override;
    DnGePoint2d paramOf(const DnGePoint3d& point, const DnGeTol& tol) const override;
    DnGePoint3d closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const override;
    void getEnvelope(DnGeImpInterval& uInterval, DnGeImpInterval& vInterval) const override;
    void getNaturalEnvelope(DnGeImpInterval& uInterval, DnGeImpInterval& vInterval) const override;
    void setEnvelope(const DnGeImpInterval& uInterval, const DnGeImpInterval& vInterval) override;
    bool isClosedInU() const override { return false; }
    bool isClosedInV() const override { return false; }
    DnGePoint3d evalPoint(double u, double v) const override;
    // Makes the record's evaluator data on first use; the caller's point entity owns it.
    void evaluate(int order, DnGeSurfaceEvalRecord& record, bool allOrders) const override;
    void evaluateNormal(DnGeSurfaceEvalRecord& record) const override;

    // Nearest point to point on the bounded sides, or the point itself when there are none.
    DnGePoint3d closestPointOnBoundary(const DnGePoint3d& point, const DnGeTol& tol) const override;
    using DnGeImpSurface::closestPointOnBoundary;
    bool getBoundaryCurves(DnGeImpLinearEnt3d* lines[4]) const override;
    // With another planar entity or any curve (curves without a closed form here go through
    // the curve base's generic search); other surfaces have no method here yet and answer NaN
    // points.
    DnGePoint3d closestPointTo(const DnGeImpSurface& surface, DnGePoint3d& pointOnOther,
                               const DnGeTol& tol) const override;
    DnGePoint3d closestPointTo(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                               const DnGeTol& tol) const override;
    void getClosestPointTo(const DnGeImpSurface& surface, DnGeImpPointOnSurface& pointOnThis,
                           DnGeImpPointOnSurface& pointOnOther, const DnGeTol& tol) const override;
    void getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnCurve,
                           DnGeImpPointOnSurface& pointOnSurface, const DnGeTol& tol) const override;
    void getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnSurface& pointOnSurface,
                           const DnGeTol& tol) const override;

private:
    static constexpr std::uint16_t kULower = 1;
    static constexpr std::uint16_t kUUpper = 2;
    static constexpr std::uint16_t kVLower = 4;
    static constexpr std::uint16_t kVUpper = 8;

    std::uint16_t m_boundFlags = 0;
    double m_uLower = 0.0;
    double m_uUpper = 0.0;
    double m_vLower = 0.0;
    double m_vUpper = 0.0;
    DnGePoint3d m_origin;
    DnGeVector3d m_vAxis;
    DnGeVector3d m_uAxis;
};
