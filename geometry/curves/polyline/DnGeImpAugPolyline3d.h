#pragma once
// Polyline of a curve's sample points that also records, per vertex, the curve's first and
// second derivatives, with the sampled curve and the sampling tolerance. Built by the
// sampling constructor (one pass over the source's adaptive sampler) and owned by its creator.
// It can serve as a cache of its source under the link kind "Curve_SamplePoints" (source
// first): when the link holds it (its creator released it to the link), it deletes itself
// once the source is modified or transformed by a matrix of norm above 1.1, and follows
// near-rigid transformations of the source. Derivatives missing at construction are filled
// from the source when first asked. Used by one thread at a time.

#include "geometry/curves/polyline/DnGeImpPolyline3d.h"

class DnGeImpAugPolyline3d : public DnGeImpPolyline3d {
public:
    DnGeImpAugPolyline3d();
    DnGeImpAugPolyline3d(const DnGeImpAugPolyline3d& other);
    // Samples of source over [t0, t1] within sag; derivCount (0 to 2) derivatives are
    // recorded at once. The knots are the sample parameters; the interval stays [0, 0] for
    // the caller to set.
    DnGeImpAugPolyline3d(const DnGeImpCurve3d& source, double t0, double t1, double sag, int derivCount);
    ~DnGeImpAugPolyline3d() override;

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpAugPolyline3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpAugPolyline3d* copy() const override;
    void linkedObjectModified(DnGeLink* link) override;
    void linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& matrix) override;
    // The source is gone: its derivatives can no longer be asked for.
    void linkedObjectDeleted(DnGeLink* link) override;
    // Stored codes, vertices and first derivatives; second derivatives are not compared.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    // Vertices as points, both derivative arrays as vectors; notifies a transformation.
    void transformBy(const DnGeMatrix3d& matrix) override;
    // A projected copy (derivatives projected too) with rebuilt knots and this interval.
    DnGeImpEntity3d* project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                             const DnGeTol& tol) const override;
    // As the polyline's, each piece with the first derivatives of its vertices (interpolated
    // at the split point); the pieces have no source and no second derivatives.
    void getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const override;
    bool rebuildKnots() override;

    void getPoints(DnGeArray<DnGePoint3d>& out) const;
    void getFirstDerivs(DnGeArray<DnGeVector3d>& out) const;
    void getSecondDerivs(DnGeArray<DnGeVector3d>& out) const;
    // Fill the derivative arrays from the source, one entry per knot, when they are empty.
    void ensureFirstDerivs() const;
    void ensureSecondDerivs() const;

    const DnGeImpCurve3d* sourceCurve() const { return m_source; }
    double sag() const { return m_sag; }

private:
    // True when the "Curve_SamplePoints" link keeps this object alive.
    bool isHeldBy(const DnGeLink* link) const;
    void transformInPlace(const DnGeMatrix3d& matrix);

    mutable DnGeArray<DnGeVector3d> m_firstDerivs{0, 8};
    mutable DnGeArray<DnGeVector3d> m_secondDerivs{0, 8};
    const DnGeImpCurve3d* m_source = nullptr;
    double m_sag = 0.0;
};
