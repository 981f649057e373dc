/*
 * Evaluates a curve displaced sideways from a base curve by the cross product of a scaled normal
 * and the base's unit tangent. Offsets may be stacked on offsets, and one routine folds such a
 * stack into a single base, distance, transform and sense. Construction uses that result to skip
 * intermediate levels where this leaves the curve unchanged; evaluation stores it in the caller's
 * record and reuses it while the record stays with the same curve.
 */
#include "geometry/curves/offset/DnGeImpOffsetCurve3d.h"

#include <cmath>
#include <new>

#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

// Chains deeper than this are not followed further; the curve at the cut stands as the base.
constexpr int kMaxChainDepth = 1024;

const DnGeImpOffsetCurve3d* asOffset(const DnGeImpCurve3d* curve)
{
    if (curve == nullptr || !curve->isKindOf(kDnGeOffsetCurveCode, false))
        return nullptr;
    return static_cast<const DnGeImpOffsetCurve3d*>(curve);
}

// Tolerance: the global vector tolerance on the sine of the angle between the two normals.
bool areParallel(const DnGeVector3d& u, const DnGeVector3d& v)
{
    // Vectors too short to have a direction count as parallel to anything, and so do opposite
    // ones; callers look at the sign of the dot product themselves.
    const double lu = u.length();
    const double lv = v.length();
    if (lu <= gDnGeDefaultTol.equalVector() || lv <= gDnGeDefaultTol.equalVector())
        return true;
    return u.crossProduct(v).length() <= gDnGeDefaultTol.equalVector() * lu * lv * 1e3;
}

DnGeImpCurve3d* makeOffset(const DnGeImpObject* owner, DnGeImpCurve3d& base, const DnGeVector3d& normal,
                           double distance, bool keepBase)
{
    return new (owner) DnGeImpOffsetCurve3d(base, normal, distance, keepBase);
}

bool invalidRanges(const DnGeImpCurve3d& curve, DnGeArray<double>& starts, DnGeArray<double>& ends, int capacity)
{
    const DnGeImpOffsetCurve3d* offset = asOffset(&curve);
    if (offset == nullptr)
        return false;
    offset->getInvalidRanges(starts, ends, capacity);
    return true;
}

} // namespace

void registerOffsetCurveFactories() { DnGeImpOffsetCurve3d::registerFactories(); }

void DnGeImpOffsetCurve3d::registerFactories()
{
    DnGeCurveFactories::setMakeOffsetCurve(&makeOffset);
    DnGeCurveFactories::setOffsetInvalidRanges(&invalidRanges);
}

// Maps a chain parameter to the base's. A reversed chain mirrors it within the base interval: on
// [2, 5] the parameter 2 becomes 5 and 3 becomes 4. Without finite bounds the mirror is about
// zero.
double DnGeImpOffsetCurve3d::Chain::toBase(double t) const
{
    if (sameSense)
        return t;
    if (baseInterval.isBounded())
        return baseInterval.lowerBound() + baseInterval.upperBound() - t;
    return -t;
}

// Collects the levels from the outermost inwards, then folds them from the innermost outwards. The
// distance is kept along chain.normal in the base's own space, before chain.transform, and is
// signed for the base's tangent direction.
void DnGeImpOffsetCurve3d::resolveChain(const DnGeImpOffsetCurve3d& curve, Chain& chain)
{
    const DnGeImpOffsetCurve3d* path[kMaxChainDepth];
    int n = 0;
    for (const DnGeImpOffsetCurve3d* c = &curve; c != nullptr && n < kMaxChainDepth; c = asOffset(c->m_baseCurve)) {
        path[n++] = c;
    }
    auto startAt = [&](const DnGeImpOffsetCurve3d& o) {
        chain.base = o.m_baseCurve;
        // Without a normal the level moves nothing, whatever its distance.
        chain.distance = o.m_normal.isZeroLength() ? 0.0 : o.m_distance;
        chain.normal = o.m_normal;
        chain.transform = o.m_transform != nullptr ? *o.m_transform : DnGeMatrix3d::kIdentity;
        chain.sameSense = o.m_sameSense != 0;
    };
    startAt(*path[n - 1]);
    DnGeVector3d previous = path[n - 1]->m_normal;
    for (int i = n - 2; i >= 0; --i) {
        const DnGeImpOffsetCurve3d& o = *path[i];
        const DnGeVector3d v = chain.transform * previous;
        const double lv = v.length();
        if (o.m_normal.isZeroLength()) {
            // No offset direction at this level: it moves nothing, whatever its distance.
        } else if (lv <= gDnGeDefaultTol.equalVector()) {
            // The curves below carry no offset direction: this curve's normal takes over.
            chain.normal = o.m_normal;
            chain.distance += chain.sameSense ? o.m_distance : -o.m_distance;
        } else if (!areParallel(v, o.m_normal)) {
            // Distances along different normals do not add: the chain stops here.
            startAt(o);
            previous = o.m_normal;
            // startAt has already taken in this level's transform and sense, so the steps below
            // must not apply them again. The new base is itself an offset curve, whose own levels
            // are left to its evaluation.
            continue;
        } else {
            // The transform will stretch the summed distance later, so this level's share is
            // divided by that stretch now: a distance of 6 above a scaling by 2 adds 3. An
            // opposite normal flips the sign, and so does a reversed chain, whose tangent points
            // the other way.
            double k = o.m_distance / lv;
            if (v.dotProduct(o.m_normal) < 0.0)
                k = -k;
            if (!chain.sameSense)
                k = -k;
            chain.distance += k;
        }
        // Has to follow the distance step, since a level's offset is measured before its own
        // transform. Multiplying on the left makes that transform act after the ones below it.
        if (o.m_transform != nullptr)
            chain.transform = *o.m_transform * chain.transform;
        if (o.m_sameSense == 0)
            chain.sameSense = !chain.sameSense;
        if (!o.m_normal.isZeroLength())
            previous = o.m_normal;
    }
    chain.baseInterval = DnGeImpInterval(kDnGeOffsetIntervalTol);
    if (chain.base != nullptr)
        chain.base->getExtendedInterval(chain.baseInterval, false, false);
}

DnGeImpOffsetCurve3d::DnGeImpOffsetCurve3d(const DnGeImpCurve3d& base, const DnGeVector3d& normal, double distance,
                                           bool keepBase)
{
    const bool zeroNormal = normal.isZeroLength();
    m_baseCurve = &base;
    m_normal = zeroNormal ? normal : normal.normal();
    m_distance = distance;
    // With keepBase set, or when the merge test fails, the new curve simply stays one level above
    // the given base and the levels are folded at evaluation.
    const DnGeImpOffsetCurve3d* inner = keepBase ? nullptr : asOffset(&base);
    if (inner != nullptr) {
        Chain chain;
        resolveChain(*inner, chain);
        DnGeVector3d n = chain.normal.isZeroLength() ? normal : chain.normal;
        double d = chain.distance;
        // Merged only when the result is the same curve: no transform in the chain (the given
        // distance is measured after it) and normals along one line.
        if (chain.base != nullptr && chain.transform.isEqualTo(DnGeMatrix3d::kIdentity) && areParallel(n, normal)) {
            // Expresses the inner distance along the given normal before adding: an inner 3 along
            // the opposite normal becomes -3, and a given 2 then makes -1.
            if (!zeroNormal && n.dotProduct(normal) < 0.0) {
                n.negate();
                d = -d;
            }
            m_baseCurve = chain.base;
            m_normal = n.isZeroLength() ? n : n.normal();
            // The inner chain may run against its base: the given distance then acts on the
            // reversed tangent.
            // A level without a normal moves nothing.
            const double added = zeroNormal ? 0.0 : distance;
            m_distance = d + (chain.sameSense ? added : -added);
            m_sameSense = chain.sameSense ? 1 : 0;
        }
    }
    // The range comes from the curve that was passed in, even when the base pointer now skips past
    // it.
    base.getExtendedInterval(m_interval, false, false);
    setStoredCode(kDnGeOffsetCurveCode);
    // Must come after the merge, so that the link goes to the base finally kept.
    linkToBase();
}

DnGeImpOffsetCurve3d::DnGeImpOffsetCurve3d(const DnGeImpOffsetCurve3d& other)
    : DnGeImpCurve3d(other),
      m_normal(other.m_normal),
      m_distance(other.m_distance),
      m_interval(other.m_interval),
      m_baseCurve(other.m_baseCurve),
      m_sameSense(other.m_sameSense)
{
    // Each curve deletes its own transform, so a copy needs a separate one; the base curve is
    // shared by pointer.
    if (other.m_transform != nullptr)
        m_transform = new (std::nothrow) DnGeMatrix3d(*other.m_transform);
    linkToBase();
}

DnGeImpOffsetCurve3d::~DnGeImpOffsetCurve3d()
{
    delete m_transform;
    m_transform = nullptr;
}

void DnGeImpOffsetCurve3d::linkToBase()
{
    if (m_baseCurve != nullptr)
        addLink(const_cast<DnGeImpCurve3d*>(m_baseCurve), kDnGeLinkExactOffsetCurve);
}

DnGeOffsetCurve3dEvalData::~DnGeOffsetCurve3dEvalData() = default;

void DnGeImpOffsetCurve3d::evaluate(int order, DnGeCurveEvalRecord& record) const
{
    auto* data = dynamic_cast<DnGeOffsetCurve3dEvalData*>(record.evaluatorData());
    // The data may belong to another curve, or to another kind of evaluator, in which case the
    // cast gives null. Either way the chain is resolved afresh; later calls with the same record
    // and curve skip this block.
    if (data == nullptr || data->source != this) {
        data = new (std::nothrow) DnGeOffsetCurve3dEvalData;
        if (data == nullptr)
            return;
        data->source = this;
        resolveChain(*this, data->chain);
        DnGeMatrix3d m = data->chain.transform;
        if (record.transform() != nullptr)
            m = *record.transform() * m;
        data->pointOnBase.setCurve(data->chain.base);
        if (!m.isEqualTo(DnGeMatrix3d::kIdentity, DnGeTol(0.0, 0.0)))
            data->pointOnBase.transformBy(m);
        // The base point and the scaled normal both receive the full transform, so the cross
        // products below work directly in the record's space.
        data->scaledNormal = m * (data->chain.normal * data->chain.distance);
        record.setEvaluatorData(data);
    }
    if (data->chain.base == nullptr)
        return;
    const bool reversed = !data->chain.sameSense;
    const bool offsetting = data->chain.distance != 0.0;
    DnGeImpPointOnCurve3d& q = data->pointOnBase;
    const DnGeVector3d& n = data->scaledNormal;
    const double u = data->chain.toBase(record.parameter());
    if (q.parameter() != u || !q.record().hasPoint())
        q.setParameter(u);
    // With a zero tangent the cross product vanishes, which leaves the base point unmoved when
    // there is no distance or no speed.
    data->tangent = DnGeVector3d::kZero;
    data->speed = 0.0;
    if (offsetting) {
        const DnGeVector3d d1 = q.deriv(1);
        data->speed = d1.length();
        // Where the base stops, the offset has no direction: the base point stands.
        if (data->speed > 0.0)
            data->tangent = d1 / data->speed;
    }
    // For a counterclockwise circle of radius 5 with its normal towards the viewer, a distance of
    // 2 points inwards and gives radius 3.
    if (!record.hasPoint())
        record.setPoint(q.point() + n.crossProduct(data->tangent));
    if (order < 1 || record.hasOrder(order))
        return;
    const DnGeVector3d d1 = q.deriv(1);
    const DnGeVector3d d2 = q.deriv(2);
    const bool curved = offsetting && data->speed > 0.0;
    DnGeVector3d p1 = d1;
    if (curved) {
        // Here b is the derivative of the unit tangent: a is the second derivative over the speed,
        // and g is its part along the tangent, which is removed. On the circle of radius 5 by
        // angle, b has length 1, so a distance of 2 shortens the first derivative from 5 to 3.
        data->a = d2 / data->speed;
        data->g = data->tangent.dotProduct(data->a);
        data->b = data->a - data->tangent * data->g;
        p1 = d1 + n.crossProduct(data->b);
    }
    // A reversed chain runs the base parameter backwards, so odd derivatives change sign.
    record.setDerivative(1, reversed ? -p1 : p1);
    if (order < 2)
        return;
    DnGeVector3d p2 = d2;
    // The tangent already uses up one derivative, so the offset's second derivative needs the
    // base's third.
    const DnGeVector3d d3 = q.deriv(3);
    if (curved) {
        const DnGeVector3d e = d3 / data->speed;
        const DnGeVector3d& t = data->tangent;
        const double gPrime = t.dotProduct(e) + data->a.dotProduct(data->a) - 2.0 * data->g * data->g;
        // Second derivative of the unit tangent, from differentiating b once more; gPrime is the
        // derivative of g.
        const DnGeVector3d t2 = e - (data->a + data->b) * data->g - t * gPrime;
        p2 = d2 + n.crossProduct(t2);
    }
    // Reversal does not change the second derivative.
    record.setDerivative(2, p2);
    if (order < 3)
        return;
    // Third derivatives are the base's own (uncorrected for the offset).
    record.setDerivative(3, reversed ? -d3 : d3);
}

// Clamps the requested order to what a record can hold; a negative count yields the point alone.
// The k-th derivative lands at index k - 1. The record is local, so the chain is resolved on each
// call, which a record kept across evaluate calls avoids.
DnGePoint3d DnGeImpOffsetCurve3d::evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const
{
    DnGeCurveEvalRecord record;
    record.setParameter(param);
    const int n =
        numDerivs < 0 ? 0 : (numDerivs > DnGeCurveEvalRecord::kMaxOrder ? DnGeCurveEvalRecord::kMaxOrder : numDerivs);
    evaluate(n, record);
    derivs.setLogicalLength(0);
    for (int k = 1; k <= n; ++k)
        derivs.append(record.derivative(k));
    return record.point();
}
