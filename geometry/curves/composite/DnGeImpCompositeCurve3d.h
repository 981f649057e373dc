#pragma once
// Curves chained end to end into one curve. The components are held through
// "CompositeCurve_Curve3d" links (composite first), so a creator releases a new component once
// the composite is built. With two or more components the parameter is arc length: component
// i runs from breakpoint i to breakpoint i + 1; a single component keeps its own parameter.
// Made by the curve factories (offsets, projections, polylines) or directly; used by one
// thread at a time, and a component must not change while the composite is in use.

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/composite/DnGeCompositeConstants.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

class DnGeCompCrvEvalData;

class DnGeImpCompositeCurve3d : public DnGeImpCurve3d {
public:
    // The components from the curves (see setComponents); the interval spans the breakpoints.
    DnGeImpCompositeCurve3d(const DnGeArray<DnGeImpCurve3d*>& curves, bool explode);
    // Copies of the other's components, its interval and its stored code.
    DnGeImpCompositeCurve3d(const DnGeImpCompositeCurve3d& other);
    DnGeImpCompositeCurve3d& operator=(const DnGeImpCompositeCurve3d&) = delete;
    ~DnGeImpCompositeCurve3d() override;

    // Replaces the components: curves that are points are dropped, composites (and with
    // explode any curve that explodes) are taken apart, and the breakpoints follow the
    // components' lengths. A list of points only becomes a unit segment from the first point.
    void setComponents(const DnGeArray<DnGeImpCurve3d*>& curves, bool explode);

    int numComponents() const { return m_components.length(); }
    const DnGeImpCurve3d* component(int i) const { return m_components[i]; }
    const DnGeArray<DnGeImpCurve3d*>& components() const { return m_components; }
    const DnGeArray<double>& breakpoints() const { return m_breakpoints; }
    const DnGeImpInterval& interval() const { return m_interval; }

    // The component of a composite parameter, its local parameter and d(local)/d(composite).
    // A parameter on a breakpoint belongs to the component ending there; parameters outside
    // the breakpoints fall to the first or the last component. Needs a component.
    double globalToLocal(double t, int& index, double& scale) const;
    // The same on a given component.
    void globalToLocalOn(double t, int index, double& scale, double& local) const;
    double localToGlobal(double local, int index) const;
    // The point on component index inside the evaluator data (both made on first use).
    DnGeImpPointOnCurve3d* componentPointOnCurve(DnGeCompCrvEvalData*& data, int index,
                                                 const DnGeMatrix3d* transform) const;

    // Entity operations.
    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpCompositeCurve3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpCompositeCurve3d* copy() const override;
    // Same stored type, interval and component count, components equal in order.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    // Transforms the components; breakpoints follow their new lengths and the interval keeps
    // its place on the components.
    void transformBy(const DnGeMatrix3d& matrix) override;
    void* createExternalObject() const override;

    // Curve operations.
    using DnGeImpCurve3d::evalPoint;
    using DnGeImpCurve3d::getClosestPointTo;
    using DnGeImpCurve3d::intersectWith;
    using DnGeImpCurve3d::isDegenerate;
    using DnGeImpCurve3d::isOn;
    void getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const override;
    void resetInterval() override;
    void setInterval(const DnGeImpInterval& interval, bool notify) override;
    void reverseParam() override;
    bool isPeriodic(double& period, bool wholeCurve) const override;
    DnGePoint3d evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const override;
    void evaluate(int order, DnGeCurveEvalRecord& record) const override;

    // Queries: each asks the components and combines their answers in composite parameters.
    bool isClosed(const DnGeTol& tol = gDnGeDefaultTol) const override;
    bool isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const override;
    bool isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const override;
    bool isDegenerate(int& typeCode, const DnGeTol& tol) const override;
    bool isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const override;
    // A range running backwards gives the negated length, as every curve does.
    double length(double fromParam, double toParam, double tol) const override;
    // Walks the components from fromParam; clamps at the composite's ends.
    double paramAtLength(double fromParam, double length, bool forward, double tol) const override;
    // Signed area about the normal (0, 0, -1): the counterclockwise unit square gives -1.
    bool area(double fromParam, double toParam, double& area, const DnGeTol& tol) const override;
    DnGeImpBoundBlock3d& boundBlock(DnGeImpBoundBlock3d& block, int dimension, const DnGeImpInterval& interval,
                                    bool keepOriented) const override;
    void getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                           const DnGeTol& tol) const override;
    void getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                           DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const override;
    // A composite of the components' projections that are curves (without components when
    // none is).
    DnGeImpEntity3d* project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                             const DnGeTol& tol) const override;
    void getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const override;
    // The components over the range; components cut by the range come out as zero-distance
    // offset curves over the part inside it (owned by the caller, flag 1).
    bool explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& ownerFlags,
                 const DnGeImpInterval* interval) const override;
    // Samples of each component in composite parameters, without repeating a joint; the
    // derivatives are taken with respect to the composite parameter.
    void getSamplePoints(double fromParam, double toParam, double chordTol, DnGeImpPointOnCurve3d& pointOnCurve,
                         DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params,
                         DnGeArray<DnGeVector3d>* firstDerivs, DnGeArray<DnGeVector3d>* secondDerivs) const override;

    // Offsets every component and treats each corner between consecutive pieces (and the
    // closing corner of a closed composite): outer corners by joinKind (0 an arc of radius
    // |distance|, 1 a chamfer tangent to that arc, 2 the pieces extended to meet, others
    // open), inner corners by an arc recorded as invalid. The new composite names this one as
    // its exact offset base; the backward ranges come out in its parameters.
    DnGeImpCurve3d* offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* starts,
                           DnGeArray<double>* ends, int joinKind, const DnGeTol& tol) const override;
    // The corner between one piece's end (pointAtEnd, on the component) and the next one's
    // start; appends what it makes to pieces (and an inner arc to invalid). False when it
    // adds nothing.
    bool joinOffsetPieces(double distance, const DnGeVector3d& planeNormal, const DnGeImpPointOnCurve3d& pointAtEnd,
                          const DnGeImpPointOnCurve3d& pointAtStart, DnGeImpCurve3d* prev, DnGeImpCurve3d* next,
                          DnGeArray<DnGeImpCurve3d*>& invalid, int joinKind, DnGeArray<DnGeImpCurve3d*>& pieces,
                          const DnGeTol& tol) const;

    // The components that cover a parameter range (first to last; empty when the range wraps
    // past the last), the local intervals of the first and last clipped to the range, and the
    // range's and those components' end points. A range that starts where a component ends
    // (or ends where one starts) leaves that component out.
    void componentsInRange(const DnGeImpInterval& range, DnGeArray<int>& indices, DnGeImpInterval& firstInterval,
                           DnGeImpInterval& lastInterval, DnGePoint3d& rangeStartPoint, DnGePoint3d& firstStartPoint,
                           DnGePoint3d& rangeEndPoint, DnGePoint3d& lastEndPoint, const DnGeTol& tol) const;
    // The corner arcs an offset inserted on inner corners, in link order.
    void invalidArcs(DnGeArray<DnGeImpCurve3d*>& arcs) const;

    // Intersections component by component, in composite parameters; a point on a joint of
    // either curve comes out once, with kinds from the pieces on either side of the joint.
    bool intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                       const DnGeTol& tol) const override;
    // The joints between consecutive components are not reported.
    bool getSelfIntersections(const DnGeImpInterval& interval1, const DnGeImpInterval& interval2,
                              const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                              const DnGeTol& tol) const override;
    bool getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal, double distance,
                                    const DnGeTol& tol) const override;

    // A component piece at a joint: the curve and the parameter on it at the joint.
    struct JointPiece {
        const DnGeImpCurve3d* curve = nullptr;
        double param = 0.0;
    };
    // The local intersections found at one joint: the components of either curve and their
    // kinds, count of each.
    struct JointGroup {
        int count = 0;
        const DnGeImpCurve3d* const* curveA = nullptr;
        const DnGeImpCurve3d* const* curveB = nullptr;
        const int* kindA = nullptr;
        const int* kindB = nullptr;
    };
    // For a point at local parameter t on component index: the piece arriving at it and the
    // one leaving it (the same piece twice away from a joint). Needs a component.
    void neighboursAtJoint(int index, const DnGePoint3d& point, double t, const DnGeImpCurve3d*& curve1, double& param1,
                           const DnGeImpCurve3d*& curve2, double& param2, const DnGeTol& tol) const;
    // Whether the other curve, arriving on y1 and leaving on y2, crosses piece x of a joint
    // (x points away from the joint backwards when reversedX is set).
    static bool isCrossingAtJoint(const JointPiece& x, bool reversedX, const JointPiece& y1, const JointPiece& y2,
                                  const JointGroup& group, const DnGeVector3d& normal, const DnGeTol& tol);
    // The intersections of a over rangeA with b over rangeB (a itself for self-intersections).
    static bool intersectComponents(const DnGeImpCompositeCurve3d& a, const DnGeImpCurve3d& b,
                                    const DnGeImpInterval& rangeA, const DnGeImpInterval& rangeB,
                                    const DnGeVector3d& normal, DnGeCurveCurveIntResults& results, const DnGeTol& tol);
    // Component pairs are found by a sweep over their boxes (on by default); off, every pair of
    // boxes is tested. The answers are the same; the switch is for measuring the difference.
    static void setPairPruning(bool on);
    static bool pairPruning();

    // Registers the composite with the curve factories.
    static void registerFactories();

private:
    // The composite parameter of a local parameter on a piece this composite was built from
    // (a component, or a composite whose components it took over).
    bool mapPieceParam(const DnGeImpCurve3d& piece, double local, int& index, double& global) const;
    // The lengths of the components from their own intervals.
    void computeBreakpoints();
    // The component's own interval.
    DnGeImpInterval componentInterval(int index) const;

    DnGeArray<DnGeImpCurve3d*> m_components{0, 8};
    DnGeArray<double> m_breakpoints{0, 8};
    DnGeImpInterval m_interval{kDnGeCompositeIntervalTol};
};

// Evaluation cache of a composite on one record: one point on each component (made on first
// use, owned here), the one the last evaluation used and its parameter scale.
class DnGeCompCrvEvalData : public DnGeEvaluatorDataCurve {
public:
    ~DnGeCompCrvEvalData() override;

    const DnGeImpCompositeCurve3d* source = nullptr;
    DnGeArray<DnGeImpPointOnCurve3d*> pointsOnComponents{0, 8};
    DnGeImpPointOnCurve3d* current = nullptr;
    double scale = 1.0;
};
