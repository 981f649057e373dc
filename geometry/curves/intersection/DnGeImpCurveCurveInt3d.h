#pragma once
// Persistent intersection of two curves (or of one curve with itself): the two curves, a
// parameter interval on each, a plane direction and a tolerance, with the intersections
// computed on first demand and kept until an input changes. It is linked to each curve under
// "CurveCurveInt3d_Curve3d" (entity first), so a change, transformation or deletion of a
// curve drops the cached answer; the entity does not own its curves unless a creator releases
// them to those links. Created empty or by `set`; used by one thread at a time.

#include <cstdint>

#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeImpEntity3d.h"
#include "geometry/kernel/DnGeInterval.h"

class DnGeImpCurve3d;

class DnGeImpCurveCurveInt3d : public DnGeImpEntity3d {
public:
    DnGeImpCurveCurveInt3d();
    // Linked to the same curves, with the same inputs and cached answer.
    DnGeImpCurveCurveInt3d(const DnGeImpCurveCurveInt3d& other);
    DnGeImpCurveCurveInt3d& operator=(const DnGeImpCurveCurveInt3d& other);
    ~DnGeImpCurveCurveInt3d() override;

    // The curves with their current intervals. A zero direction asks for the normal of the
    // curves' common plane.
    void set(DnGeImpCurve3d* curve1, DnGeImpCurve3d* curve2, const DnGeVector3d& direction,
             const DnGeTol& tol = gDnGeDefaultTol);
    void set(DnGeImpCurve3d* curve1, DnGeImpCurve3d* curve2, const DnGeImpInterval& interval1,
             const DnGeImpInterval& interval2, const DnGeVector3d& direction, const DnGeTol& tol = gDnGeDefaultTol);
    // Relinks to the new curves (links to curves kept are left alone) and drops the answer.
    void setCurves(DnGeImpCurve3d* curve1, DnGeImpCurve3d* curve2, const DnGeVector3d& direction);
    // A zero vector derives the direction again (turned to point the way the old one did).
    // Drops the answer either way.
    void setDirection(const DnGeVector3d& direction);
    // The stored direction, or one derived and stored now: the unit normal of the curves'
    // common plane, zero (not stored) when they have none, (0, 0, 1) without both curves.
    DnGeVector3d direction() const;

    DnGeImpCurve3d* curve1() const { return m_curve1; }
    DnGeImpCurve3d* curve2() const { return m_curve2; }
    const DnGeImpInterval& interval1() const { return m_interval1; }
    const DnGeImpInterval& interval2() const { return m_interval2; }
    const DnGeTol& tolerance() const { return m_tol; }
    bool isComputed() const { return m_computed != 0; }

    // Computes the answer when it is missing: the curves' intersections over the two
    // intervals (the curves' own intervals are swapped in and restored), or the curve's
    // self-intersections when both curves are one.
    void compute() const;
    int numIntersections() const;
    int numOverlaps() const;
    DnGePoint3d intersectionPoint(int i) const;
    void getIntersectionParams(int i, double& param1, double& param2) const;
    // Every intersection in order (overlaps are not exported).
    void getIntersections(DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params1, DnGeArray<double>& params2,
                          DnGeArray<int>& kinds1, DnGeArray<int>& kinds2, DnGeArray<double>& tolerances) const;
    // Replaces the answer by the given intersections, one per point (missing entries of the
    // other arrays read 0).
    void setResults(const DnGeArray<DnGePoint3d>& points, const DnGeArray<double>& params1,
                    const DnGeArray<double>& params2, const DnGeArray<int>& kinds1, const DnGeArray<int>& kinds2,
                    const DnGeArray<double>& tolerances);

    // Entity operations.
    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpCurveCurveInt3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpCurveCurveInt3d* copy() const override;
    void linkedObjectModified(DnGeLink* link) override;
    void linkedObjectDeleted(DnGeLink* link) override;
    void linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& matrix) override;
    // A curve's interval change counts as a modification.
    void linkedObjectDomainChanged(DnGeLink* link) override;
    // Both entities have both curves and equal curves (global tolerance).
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    // Keeps the intersections with transformed points, drops the overlaps, turns the
    // direction.
    void transformBy(const DnGeMatrix3d& matrix) override;
    // An intersection point, or (with overlaps) a point on both curves.
    bool isOn(const DnGePoint3d& point, const DnGeTol& tol) const override;

private:
    void forgetCurves();

    mutable DnGeVector3d m_direction;
    DnGeImpCurve3d* m_curve1 = nullptr;
    DnGeImpCurve3d* m_curve2 = nullptr;
    DnGeImpInterval m_interval1{1e-12};
    DnGeImpInterval m_interval2{1e-12};
    mutable DnGeCurveCurveIntResults m_results;
    DnGeTol m_tol;
    mutable std::uint8_t m_computed = 0;
    mutable std::uint8_t m_busy = 0;
};
