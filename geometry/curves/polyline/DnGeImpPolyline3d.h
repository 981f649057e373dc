#pragma once
// Polyline: the degree-1 spline whose control points are its vertices, one knot per vertex.
// Its knots are normally the cumulative chord lengths from 0 (rebuildKnots), so the parameter
// measures length along it; each segment evaluates linearly. Created empty, as a copy, or
// from its vertices; the creator owns it (or releases it to a link). Used by one thread at a
// time; evaluation keeps its per-record cache in a DnGePolylineEvalData.

#include "geometry/curves/spline/DnGeImpSplineEnt3d.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeInterval.h"

class DnGeImpPolyline3d : public DnGeImpSplineEnt3d {
public:
    DnGeImpPolyline3d();
    // The vertices with chord-length knots and the interval [0, total length].
    explicit DnGeImpPolyline3d(const DnGeArray<DnGePoint3d>& vertices);
    DnGeImpPolyline3d(const DnGeImpPolyline3d& other);
    // Spline and stored code; notifies a modification.
    DnGeImpPolyline3d& operator=(const DnGeImpPolyline3d& other);
    ~DnGeImpPolyline3d() override;

    // Entity operations.
    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpPolyline3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpPolyline3d* copy() const override;
    // Same stored code and vertices within tol; the knots are not compared.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    bool isOn(const DnGePoint3d& point, const DnGeTol& tol) const override;
    void* createExternalObject() const override;

    // Curve operations.
    using DnGeImpSplineEnt3d::evalPoint;
    using DnGeImpSplineEnt3d::getProjClosestPointTo;
    using DnGeImpSplineEnt3d::intersectWith;
    // The vertex or segment point nearest to the point across the viewing direction.
    void getProjClosestPointTo(const DnGePoint3d& point, const DnGeVector3d& direction,
                               DnGeImpPointOnCurve3d& pointOnCurve, const DnGeTol& tol) const override;
    // A projected copy with rebuilt knots and the interval [0, its length].
    DnGeImpEntity3d* project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                             const DnGeTol& tol) const override;
    // Through a composite curve of the segments; null while no composite curve can be made.
    DnGeImpCurve3d* offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                           DnGeArray<double>* rangesB, int joinKind, const DnGeTol& tol) const override;
    // Within [first knot - e, last knot + e], e = tol.equalPoint().
    bool isOn(double param, const DnGeTol& tol) const override;
    bool isOn(const DnGePoint3d& point, double& param, const DnGeTol& tol) const override;
    // -1.0 for a point off the polyline.
    double paramOf(const DnGePoint3d& point, const DnGeTol& tol) const override;
    // Two new polylines meeting at the point at param; each keeps this polyline's knots (and
    // param where they meet) and the interval of its knots, so it evaluates as this one does.
    // Both null for a parameter outside the knots or a polyline without a segment.
    void getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const override;
    // The segments, through a composite curve; false while no composite curve can be made.
    bool explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& ownerFlags,
                 const DnGeImpInterval* interval) const override;
    DnGePoint3d evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const override;
    // The axis-aligned box of the vertices (keepOriented clear) or their principal-axes block,
    // enlarged by 1e-08; the dimension and the interval are not used.
    DnGeImpBoundBlock3d& boundBlock(DnGeImpBoundBlock3d& block, int dimension, const DnGeImpInterval& interval,
                                    bool keepOriented) const override;
    // Through a composite curve of the segments, with parameters mapped back onto this
    // polyline's knots; false while no composite curve can be made.
    bool intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                       const DnGeTol& tol) const override;
    // Distance 0: this polyline against itself; otherwise the curve's generic body.
    bool getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal, double distance,
                                    const DnGeTol& tol) const override;
    // Point and the three derivatives, whatever the order asked. A span of zero length gives
    // its first vertex with zero derivatives.
    void evaluate(int order, DnGeCurveEvalRecord& record) const override;

    // Spline operations.
    int degree() const override { return 1; }
    int order() const override { return 1; }
    // The first and the last vertex, whatever the interval.
    DnGePoint3d startPoint() const override;
    DnGePoint3d endPoint() const override;
    bool isPolyline() const override { return true; }
    // knot[0] = 0, knot[i] = knot[i - 1] + |vertex i - vertex i-1|; the interval stays.
    bool rebuildKnots() override;

    // A new composite curve of one segment per span of non-zero length (spans receives each
    // component's span index), or null while no composite curve can be made.
    DnGeImpCurve3d* toCompositeCurve(DnGeArray<int>* spans) const;

    // Appends a vertex (no knot); rebuildKnots and setInterval make it part of the curve.
    void appendVertex(const DnGePoint3d& vertex);
    // Segment index and fraction along it of a point within tol of the polyline.
    bool locatePoint(const DnGePoint3d& point, int& segment, double& fraction, const DnGeTol& tol) const;

protected:
    struct Split {
        int span = 0;        // segment that holds the split point
        double fraction = 0; // along that segment
        bool pointInFirst = false;
        bool pointInSecond = false;
    };
    // Fills two empty polylines with the pieces on either side of param (vertices, knots and
    // intervals); false, with the pieces untouched, when param lies outside the knots or
    // there is no segment.
    bool splitInto(double param, DnGeImpPolyline3d& first, DnGeImpPolyline3d& second, Split& split) const;
    // Appends vertices first..last (clamped) of from to piece.
    static void copyVertices(const DnGeImpPolyline3d& from, int first, int last, DnGeImpPolyline3d& piece);
    // Parallel projection onto the plane along the direction (identity when the direction lies
    // in the plane).
    static DnGeMatrix3d projectionMatrix(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction);
    // Parameters of a composite made by toCompositeCurve and of this polyline, either way.
    double fromCompositeParam(const DnGeImpCurve3d& composite, const DnGeArray<int>& spans, double g) const;
    double toCompositeParam(const DnGeImpCurve3d& composite, const DnGeArray<int>& spans, double t) const;
    // Span index whose both ends are usable vertices and knots, or -1.
    int usableSpan(double t, DnGeInterval* span) const;
};

// Evaluation cache of a polyline on one record: the polyline evaluated (this one, or a copy
// transformed by the record's transform) and the range of the last span found.
class DnGePolylineEvalData : public DnGeEvaluatorDataCurve {
public:
    explicit DnGePolylineEvalData(const DnGeImpPolyline3d* polyline) : source(polyline), curve(polyline) {}
    ~DnGePolylineEvalData() override;

    // The polyline that made this cache; a record handed to another polyline gets a new one.
    const DnGeImpPolyline3d* source;
    const DnGeImpPolyline3d* curve;
    DnGeImpPolyline3d transformed;
    DnGeInterval span{kDnGeSplineIntervalTol};
};
