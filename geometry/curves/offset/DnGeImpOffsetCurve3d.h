#pragma once
// Exact offset of another curve: each point is the base curve's point moved by a signed
// distance along normal x unit tangent, in the plane of `normal`, optionally followed by an
// owned transform. With distance 0 it is a trimmed (or reversed) view of its base. It holds
// its base through an "ExactOffsetCurve_Curve" link (offset first); a creator that passes a
// new base releases it to that link. Nested offsets are resolved into one base, distance,
// normal, transform and sense whenever the curve is evaluated. Made by the curve factories,
// by `offset`, `explode` and `getSplitCurves`, or directly; used by one thread at a time.

#include <cstdint>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/offset/DnGeOffsetConstants.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeMatrix3d.h"

class DnGeImpOffsetCurve3d : public DnGeImpCurve3d {
public:
    // The base resolved into one offset of its innermost base when keepBase is false and base
    // is itself an offset curve whose chain can be merged (parallel normals, no transform);
    // otherwise an offset of base itself. The interval is the base's; links itself to its base.
    DnGeImpOffsetCurve3d(const DnGeImpCurve3d& base, const DnGeVector3d& normal, double distance, bool keepBase);
    // Same base (linked again), normal, distance, interval, sense and transform.
    DnGeImpOffsetCurve3d(const DnGeImpOffsetCurve3d& other);
    DnGeImpOffsetCurve3d& operator=(const DnGeImpOffsetCurve3d&) = delete;
    ~DnGeImpOffsetCurve3d() override;

    // What the chain of offsets from a curve down to its innermost base amounts to. A chain
    // whose normals are not parallel is resolved only down to the offset curve where they
    // part; that curve then stands as the base.
    struct Chain {
        const DnGeImpCurve3d* base = nullptr;
        double distance = 0.0;
        DnGeVector3d normal;
        DnGeMatrix3d transform;
        bool sameSense = true;
        // The base's own interval and the map of this curve's parameters onto it.
        DnGeImpInterval baseInterval{kDnGeOffsetIntervalTol};
        double toBase(double t) const;
        double fromBase(double u) const { return toBase(u); }
    };
    static void resolveChain(const DnGeImpOffsetCurve3d& curve, Chain& chain);

    const DnGeImpCurve3d* baseCurve() const { return m_baseCurve; }
    const DnGeVector3d& normal() const { return m_normal; }
    double distance() const { return m_distance; }
    const DnGeMatrix3d* transform() const { return m_transform; }
    bool isSameSense() const { return m_sameSense != 0; }
    const DnGeImpInterval& interval() const { return m_interval; }

    // The parameter ranges where the offset runs backwards (its speed along the base is
    // negative), at most capacity of them, in this curve's parameters: a reversed curve
    // reports each pair with start > end.
    void getInvalidRanges(DnGeArray<double>& starts, DnGeArray<double>& ends, int capacity) const;

    // Entity operations.
    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpOffsetCurve3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpOffsetCurve3d* copy() const override;
    // A change of the base is passed on to this curve's dependents.
    void linkedObjectModified(DnGeLink* link) override;
    void linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& matrix) override;
    // A base deleted by its owner leaves the curve without a base (it evaluates nothing)
    // rather than with a dangling one.
    void linkedObjectDeleted(DnGeLink* link) override;
    // Same innermost base, distance, normal side, transform and sense; intervals not compared.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    // Composes the owned transform; the base is not touched.
    void transformBy(const DnGeMatrix3d& matrix) override;
    void* createExternalObject() const override;

    // Curve operations.
    using DnGeImpCurve3d::evalPoint;
    using DnGeImpCurve3d::isDegenerate;
    using DnGeImpCurve3d::isOn;
    void getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const override;
    void resetInterval() override;
    void setInterval(const DnGeImpInterval& interval, bool notify) override;
    void reverseParam() override;
    DnGeImpCurve3d* offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                           DnGeArray<double>* rangesB, int joinKind, const DnGeTol& tol) const override;
    DnGeImpCurve3d* exactOffsetBaseCurve() const override;
    double paramOf(const DnGePoint3d& point, const DnGeTol& tol) const override;
    bool isClosed(const DnGeTol& tol = gDnGeDefaultTol) const override;
    bool isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const override;
    bool isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const override;
    bool isPeriodic(double& period, bool wholeCurve) const override;
    double length(double fromParam, double toParam, double tol) const override;
    double paramAtLength(double fromParam, double length, bool forward, double tol) const override;
    bool isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const override;
    bool isDegenerate(int& typeCode, const DnGeTol& tol) const override;
    void getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const override;
    bool explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& ownerFlags,
                 const DnGeImpInterval* interval) const override;
    DnGePoint3d evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const override;
    DnGeImpBoundBlock3d& boundBlock(DnGeImpBoundBlock3d& block, int dimension, const DnGeImpInterval& interval,
                                    bool keepOriented) const override;
    bool intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                       const DnGeTol& tol) const override;
    bool getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal, double distance,
                                    const DnGeTol& tol) const override;
    void evaluate(int order, DnGeCurveEvalRecord& record) const override;

    // Registers the offset curve with the curve factories.
    static void registerFactories();

private:
    void linkToBase();
    // The base's interval over which this curve runs, in the base's parameters.
    DnGeImpInterval intervalOnBase(const Chain& chain) const;

    DnGeVector3d m_normal;
    double m_distance = 0.0;
    DnGeImpInterval m_interval{kDnGeOffsetIntervalTol};
    const DnGeImpCurve3d* m_baseCurve = nullptr;
    DnGeMatrix3d* m_transform = nullptr;
    std::uint8_t m_sameSense = 1;
};

// Evaluation cache of an offset curve on one record: the resolved chain (resolved once, when
// the cache is made), a point on the base carrying the combined transform, and the values of
// the last evaluation that the higher derivatives reuse.
class DnGeOffsetCurve3dEvalData : public DnGeEvaluatorDataCurve {
public:
    ~DnGeOffsetCurve3dEvalData() override;

    const DnGeImpOffsetCurve3d* source = nullptr;
    DnGeImpPointOnCurve3d pointOnBase;
    DnGeImpOffsetCurve3d::Chain chain;
    DnGeVector3d scaledNormal;
    DnGeVector3d tangent, a, b;
    double speed = 0.0;
    double g = 0.0;
};
