// The offset curve's operations beyond evaluation: interval handling, transformation,
// equality, predicates, derived curves, intersection and the backward-running ranges. Most
// reduce the question to the innermost base curve through the resolved chain.

#include <cmath>
#include <new>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/numerics/NmFunc.h"
#include "geometry/curves/numerics/NmVector.h"
#include "geometry/curves/offset/DnGeImpOffsetCurve3d.h"
#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeExternalGeom.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"

namespace {

// Follows direct bases downward until it meets a curve that is no offset curve. It returns null
// when a link in the chain has lost its base, so callers must test the result. Unlike resolveChain
// it ignores normals and transforms, so it can go deeper than the base that a Chain stops at.
const DnGeImpCurve3d* innermostBase(const DnGeImpOffsetCurve3d& curve)
{
    const DnGeImpCurve3d* c = curve.baseCurve();
    // Bounded like the chain resolution: a cycle of offsets cannot be built, but a depth cap
    // keeps the walk finite whatever the links hold.
    for (int depth = 0; c != nullptr && c->isKindOf(kDnGeOffsetCurveCode, false) && depth < 1024; ++depth) {
        c = static_cast<const DnGeImpOffsetCurve3d*>(c)->baseCurve();
    }
    return c;
}

// With both extension flags false the curve answers its own current interval, so this is how a
// trim is read here before it is changed and put back.
DnGeImpInterval intervalOf(const DnGeImpCurve3d& curve)
{
    DnGeImpInterval i(kDnGeOffsetIntervalTol);
    curve.getExtendedInterval(i, false, false);
    return i;
}

// An interval with each end taken from its own source, bounded where that source is.
DnGeImpInterval combine(const DnGeImpInterval& lowerFrom, const DnGeImpInterval& upperFrom)
{
    // Stays unbounded when neither source has a bound on its side, since no branch below then sets
    // anything.
    DnGeImpInterval r(kDnGeOffsetIntervalTol);
    const bool lo = lowerFrom.isBoundedBelow();
    const bool hi = upperFrom.isBoundedAbove();
    if (lo && hi) {
        r.set(lowerFrom.lowerBound(), upperFrom.upperBound());
    } else if (lo) {
        r.set(true, lowerFrom.lowerBound());
    } else if (hi) {
        r.set(false, upperFrom.upperBound());
    }
    return r;
}

// [L + U - upper, L + U - lower] of a reversed curve, or the mirror through 0 when the base
// is not bounded at both ends.
DnGeImpInterval mirrored(const DnGeImpInterval& interval, const DnGeImpInterval& base)
{
    const double s = base.isBounded() ? base.lowerBound() + base.upperBound() : 0.0;
    DnGeImpInterval r(interval.tolerance());
    const bool lo = interval.isBoundedBelow();
    const bool hi = interval.isBoundedAbove();
    if (lo && hi) {
        r.set(s - interval.upperBound(), s - interval.lowerBound());
    } else if (lo) {
        r.set(false, s - interval.lowerBound());
    } else if (hi) {
        r.set(true, s - interval.upperBound());
    }
    return r;
}

// State handed through the void pointer of the root finder's callbacks. The callbacks move
// pointOnBase to each parameter they are asked about, so its position between calls means nothing.
struct SpeedContext {
    DnGeVector3d normal;
    double distance = 0.0;
    DnGeImpPointOnCurve3d pointOnBase;
};

// |Q'|^3 + d ((N x Q'') . Q'): |Q'|^2 times the offset's signed speed along the base.
double offsetSpeed(void* ctx, double t)
{
    auto* c = static_cast<SpeedContext*>(ctx);
    c->pointOnBase.setParameter(t);
    const DnGeVector3d d1 = c->pointOnBase.deriv(1);
    const DnGeVector3d d2 = c->pointOnBase.deriv(2);
    const double l = d1.length();
    return l * l * l + c->distance * c->normal.crossProduct(d2).dotProduct(d1);
}

// Exact derivative of offsetSpeed. The product rule also yields (N x Q'') . Q'', but that is zero
// because a cross product is perpendicular to its factors, so only the third derivative term and
// the derivative of |Q'|^3 remain.
double offsetSpeedDerivative(void* ctx, double t)
{
    auto* c = static_cast<SpeedContext*>(ctx);
    c->pointOnBase.setParameter(t);
    const DnGeVector3d d1 = c->pointOnBase.deriv(1);
    const DnGeVector3d d2 = c->pointOnBase.deriv(2);
    const DnGeVector3d d3 = c->pointOnBase.deriv(3);
    return c->distance * c->normal.crossProduct(d3).dotProduct(d1) + 3.0 * d1.length() * d1.dotProduct(d2);
}

// Re-appends the results of an operation on the base with this curve's parameters (the
// first curve's) mapped back through the chain.
void appendMapped(const DnGeCurveCurveIntResults& local, const DnGeImpOffsetCurve3d::Chain& chain,
                  DnGeCurveCurveIntResults& results, bool mapSecondToo)
{
    for (int i = 0; i < local.numIntersections(); ++i) {
        double p1 = 0.0;
        double p2 = 0.0;
        int k1 = 0;
        int k2 = 0;
        local.getParams(i, p1, p2);
        local.getKinds(i, k1, k2);
        DnGePoint3d p = local.pointAt(i);
        p.transformBy(chain.transform);
        // The second parameter belongs to the other curve in an ordinary intersection and is
        // passed through as it is. In a self-intersection both parameters lie on this curve, so
        // both are mapped.
        results.appendIntersection(p, chain.fromBase(p1), mapSecondToo ? chain.fromBase(p2) : p2, k1, k2,
                                   local.tolerance(i));
    }
    for (int i = 0; i < local.numOverlaps(); ++i) {
        DnGeImpInterval a(kDnGeOffsetIntervalTol);
        DnGeImpInterval b(kDnGeOffsetIntervalTol);
        DnGePoint3d pa;
        DnGePoint3d pb;
        bool same = false;
        local.getOverlap(i, a, b, pa, pb, same);
        // fromBase maps single parameters, but an overlap carries whole ranges, so a reversed
        // curve mirrors them to keep each range in ascending order.
        if (!chain.sameSense) {
            a = mirrored(a, chain.baseInterval);
            if (mapSecondToo)
                b = mirrored(b, chain.baseInterval);
            // Reversing one of two overlapping curves flips whether they run the same way;
            // reversing both, as in a self-intersection, leaves the answer as it was.
            same = mapSecondToo ? same : !same;
        }
        pa.transformBy(chain.transform);
        pb.transformBy(chain.transform);
        results.appendOverlap(a, b, pa, pb, same);
    }
}

} // namespace

bool DnGeImpOffsetCurve3d::isKindOf(int code, bool useStored) const
{
    if (code == type(useStored))
        return true;
    return DnGeImpCurve3d::isKindOf(code, useStored);
}

// With useStored false this is the plain offset curve code whatever variant the object was marked
// as; otherwise it is the stored code with its sign dropped.
int DnGeImpOffsetCurve3d::type(bool useStored) const
{
    if (!useStored)
        return kDnGeOffsetCurveCode;
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpOffsetCurve3d* DnGeImpOffsetCurve3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpOffsetCurve3d(*this);
}

DnGeImpOffsetCurve3d* DnGeImpOffsetCurve3d::copy() const { return new DnGeImpOffsetCurve3d(*this); }

void DnGeImpOffsetCurve3d::linkedObjectModified(DnGeLink*) { notifyModified(); }

// Dependents hear of a plain change, not of a transformation by this matrix: the distance stays
// fixed while the base moves, so the offset's new shape need not be the old one times the matrix.
// The curve's own normal, distance and transform are left alone.
void DnGeImpOffsetCurve3d::linkedObjectTransformed(DnGeLink*, const DnGeMatrix3d&) { notifyModified(); }

void DnGeImpOffsetCurve3d::linkedObjectDeleted(DnGeLink* link)
{
    // Deletion of an object at the end of some other link must not detach the base, so the link's
    // far end is compared first.
    if (link == nullptr || link->otherObject(this) != m_baseCurve)
        return;
    m_baseCurve = nullptr;
    notifyModified();
}

bool DnGeImpOffsetCurve3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    // The stored code is compared as well as the kind, so an offset curve marked with another
    // variant code is not equal even if its geometry matches.
    if (other.type(true) != kDnGeOffsetCurveCode || !other.isKindOf(kDnGeOffsetCurveCode, false))
        return false;
    Chain a;
    Chain b;
    resolveChain(*this, a);
    resolveChain(static_cast<const DnGeImpOffsetCurve3d&>(other), b);
    // A curve that has lost its base equals nothing but itself, which the identity test above has
    // already answered.
    if (a.base == nullptr || b.base == nullptr || !a.base->isEqualTo(*b.base, tol))
        return false;
    return std::fabs(a.distance - b.distance) < tol.equalPoint() && a.normal.dotProduct(b.normal) > 0.0 &&
           a.transform.isEqualTo(b.transform, tol) && a.sameSense == b.sameSense;
}

// The first matrix is stored as a private copy. Later ones are multiplied on the left, so they act
// after what is already there, and both act after the offsetting itself.
void DnGeImpOffsetCurve3d::transformBy(const DnGeMatrix3d& matrix)
{
    if (m_transform == nullptr) {
        m_transform = new (std::nothrow) DnGeMatrix3d(matrix);
    } else {
        *m_transform = matrix * *m_transform;
    }
    notifyTransformed(matrix);
}

void* DnGeImpOffsetCurve3d::createExternalObject() const
{
    // The external library takes the public handle; none is made while the library is absent.
    if (getExternalGeomProc(kDnGeCreateExternalCurveSymbol) == nullptr)
        return nullptr;
    // Getting the public handle is not a const operation on the implementation object, hence the
    // cast.
    DnGeEntity3d* handle = const_cast<DnGeImpOffsetCurve3d*>(this)->wrapper(true);
    return handle != nullptr ? createExternalCurve(*handle) : nullptr;
}

void DnGeImpOffsetCurve3d::getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const
{
    // The stored interval answers this case alone, so it works even when the base is gone.
    if (!extendBackward && !extendForward) {
        interval = m_interval;
        return;
    }
    const DnGeImpCurve3d* base = innermostBase(*this);
    DnGeImpInterval e(kDnGeOffsetIntervalTol);
    if (base != nullptr)
        base->getExtendedInterval(e, extendBackward, extendForward);
    // Only an extended end comes from the base; the other keeps this curve's trim. If the trim is
    // [2, 5] and the base can extend over [0, 10], extending backward gives [0, 5], extending
    // forward gives [2, 10] and doing both gives [0, 10].
    if (extendBackward && extendForward) {
        interval = e;
    } else if (extendBackward) {
        interval = combine(e, m_interval);
    } else {
        interval = combine(m_interval, e);
    }
}

// Stores the range without checking it against the base's. Passing notify as false suits a new
// copy that nothing depends on yet.
void DnGeImpOffsetCurve3d::setInterval(const DnGeImpInterval& interval, bool notify)
{
    m_interval = interval;
    if (notify)
        notifyDomainChanged();
}

void DnGeImpOffsetCurve3d::resetInterval()
{
    if (m_baseCurve == nullptr)
        return;
    auto* base = const_cast<DnGeImpCurve3d*>(m_baseCurve);
    // The base may serve other curves, so its trim is borrowed: it is saved, reset so that its
    // full range can be read, then restored. m_interval must be read between the reset and the
    // restore, or it would only get the base's current trim.
    const DnGeImpInterval saved = intervalOf(*base);
    base->resetInterval();
    m_interval = intervalOf(*base);
    base->setInterval(saved, true);
    notifyDomainChanged();
}

// The interval is mirrored together with the sense flag so that the same stretch of the base stays
// covered. With a base of [0, 10], a trim of [2, 5] becomes [5, 8], whose start 5 maps to base
// parameter 5 and whose end 8 maps to 2. Changing only one of the two would select another
// stretch.
void DnGeImpOffsetCurve3d::reverseParam()
{
    Chain chain;
    resolveChain(*this, chain);
    // The innermost base's range, which the evaluation mirrors through.
    m_interval = mirrored(m_interval, chain.baseInterval);
    m_sameSense = m_sameSense ? 0 : 1;
    notifyModified();
}

DnGeImpInterval DnGeImpOffsetCurve3d::intervalOnBase(const Chain& chain) const
{
    return chain.sameSense ? m_interval : mirrored(m_interval, chain.baseInterval);
}

// Passes the question on to the innermost base, which decides what it counts as its own exact
// base; the answer is null when the chain has no base.
DnGeImpCurve3d* DnGeImpOffsetCurve3d::exactOffsetBaseCurve() const
{
    const DnGeImpCurve3d* base = innermostBase(*this);
    return base != nullptr ? base->exactOffsetBaseCurve() : nullptr;
}

double DnGeImpOffsetCurve3d::paramOf(const DnGePoint3d& point, const DnGeTol& tol) const
{
    Chain chain;
    resolveChain(*this, chain);
    if (chain.base != nullptr && (chain.base->isKindOf(DnGeEntityId::kLinearEnt3d, true) ||
                                  chain.base->isKindOf(DnGeEntityId::kLinearEnt2d, true))) {
        // The offset of a line is a parallel line with the same parameters; the point is
        // brought back through the transform first.
        DnGePoint3d p = point;
        // Zero tolerances make this an exact comparison, so even a tiny transform is undone and
        // only a true identity skips the inversion.
        if (!chain.transform.isEqualTo(DnGeMatrix3d::kIdentity, DnGeTol(0.0, 0.0))) {
            p.transformBy(chain.transform.inverse());
        }
        DnGeImpPointOnCurve3d poc;
        // The offset moves points at right angles to the line, so the closest point on the base is
        // the foot of that perpendicular. A point 3 to the side of the base's point at parameter 4
        // gives 4 back.
        chain.base->getClosestPointTo(p, poc, tol);
        return chain.fromBase(poc.parameter());
    }
    return DnGeImpCurve3d::paramOf(point, tol);
}

bool DnGeImpOffsetCurve3d::isClosed(const DnGeTol& tol) const
{
    if (!m_interval.isBounded() || m_baseCurve == nullptr)
        return false;
    DnGeArray<DnGeVector3d> d;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    if (evalPoint(lo, 0, d).isEqualTo(evalPoint(hi, 0, d), tol))
        return true;
    Chain chain;
    resolveChain(*this, chain);
    if (chain.base == nullptr)
        return false;
    // The second chance looks at the base. The distance magnifies a small mismatch of the end
    // tangents: unit tangents 1e-9 apart put the ends of an offset by 1000 about 1e-6 apart. If
    // the base's ends agree in point and first derivative, the curve counts as closed anyway.
    DnGeImpPointOnCurve3d a(chain.base, chain.toBase(lo));
    DnGeImpPointOnCurve3d b(chain.base, chain.toBase(hi));
    return a.point().isEqualTo(b.point(), tol) && a.deriv(1).isEqualTo(b.deriv(1), tol);
}

bool DnGeImpOffsetCurve3d::isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const
{
    // Asks the direct base, not the innermost one, so that each offset curve in a nested chain
    // applies its own transform on the way back up.
    if (m_baseCurve == nullptr || !m_baseCurve->isPlanar(plane, tol))
        return false;
    if (m_transform != nullptr)
        plane.transformBy(*m_transform);
    return true;
}

bool DnGeImpOffsetCurve3d::isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const
{
    Chain chain;
    resolveChain(*this, chain);
    if (chain.base == nullptr || !chain.base->isLinear(line, tol))
        return false;
    // A distance within tolerance leaves the base's line where it is.
    if (std::fabs(chain.distance) > tol.equalPoint()) {
        // The side follows the base's own tangent, whichever way the fitted line points.
        const double at = chain.baseInterval.isBoundedBelow() ? chain.baseInterval.lowerBound() : 0.0;
        const DnGeImpPointOnCurve3d q(chain.base, at);
        // Normalized so that the shift is exactly the distance even if the normal is not of unit
        // length. A base along x with its normal along z gives the side y, so a distance of 2
        // moves the line to y = 2.
        const DnGeVector3d side = chain.normal.crossProduct(q.deriv(1).normal()).normal();
        line.set(line.point3d() + side * chain.distance, line.direction(), false, false);
    }
    // The transform comes last because the normal and distance describe the curve before it is
    // applied.
    line.transformBy(chain.transform);
    return true;
}

// With wholeCurve true this curve's own trim does not matter and the base decides alone. Otherwise
// the curve must be closed and its interval must equal the direct base's, so a trimmed part of a
// circle is not periodic. The period may already have been written when that last comparison
// fails.
bool DnGeImpOffsetCurve3d::isPeriodic(double& period, bool wholeCurve) const
{
    if (!wholeCurve && !isClosed(gDnGeDefaultTol))
        return false;
    if (m_baseCurve == nullptr || !m_baseCurve->isPeriodic(period, false))
        return false;
    if (!wholeCurve)
        return intervalOf(*m_baseCurve) == m_interval;
    return true;
}

double DnGeImpOffsetCurve3d::length(double fromParam, double toParam, double tol) const
{
    // Only an untransformed, unreversed view at distance 0 shares both points and parameters with
    // its direct base, so only then can the parameters be passed on unchanged. Everything else is
    // measured by the general method. paramAtLength applies the same test.
    if (m_distance == 0.0 && m_baseCurve != nullptr && m_sameSense && m_transform == nullptr) {
        return m_baseCurve->length(fromParam, toParam, tol);
    }
    return DnGeImpCurve3d::length(fromParam, toParam, tol);
}

double DnGeImpOffsetCurve3d::paramAtLength(double fromParam, double length, bool forward, double tol) const
{
    if (m_distance == 0.0 && m_baseCurve != nullptr && m_sameSense && m_transform == nullptr) {
        return m_baseCurve->paramAtLength(fromParam, length, forward, tol);
    }
    return DnGeImpCurve3d::paramAtLength(fromParam, length, forward, tol);
}

// On true the caller owns the entity and must delete it; on false it is null. The collapse is
// found by offsetting the circle and looking at what comes back: a circle of radius 5 moved 5
// towards its centre becomes a point.
bool DnGeImpOffsetCurve3d::isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const
{
    entity = nullptr;
    Chain chain;
    resolveChain(*this, chain);
    // Only a circle's offset can shrink to a point; the arc's own offset knows when it does.
    if (chain.base == nullptr || !chain.base->isKindOf(DnGeEntityId::kEllipArc3d, false) ||
        !static_cast<const DnGeImpEllipArc3d*>(chain.base)->isCircular(tol)) {
        return false;
    }
    if (tol.equalPoint() > std::fabs(chain.distance))
        return chain.base->isDegenerate(entity, tol);
    DnGeImpCurve3d* e =
        chain.base->offset(chain.distance, chain.normal, nullptr, nullptr, kDnGeOffsetDegenerateJoinKind, tol);
    if (e == nullptr)
        return false;
    // An arc without a closed-form offset (an ellipse) answers an offset curve of itself,
    // whose own question would lead back here without end; such an offset never collapses.
    if (e->isKindOf(kDnGeOffsetCurveCode, false)) {
        delete e;
        return false;
    }
    // The offset result itself is handed to the caller here, so unlike on the other paths it is
    // not deleted.
    if (e->isKindOf(DnGeEntityId::kPosition3d, false)) {
        e->transformBy(chain.transform);
        entity = e;
        return true;
    }
    // An arc may answer its collapse as a circle of radius 0, whose degenerate form is the
    // position.
    if (!e->isKindOf(DnGeEntityId::kEllipArc3d, false)) {
        delete e; // an offset that is no arc (an ellipse's) asks this again: it cannot collapse
        return false;
    }
    // The point is a separate object from the arc. It either passes to the caller after the
    // transform or is deleted, while the arc is deleted in both cases.
    DnGeImpEntity3d* point = nullptr;
    if (e->isKindOf(DnGeEntityId::kEllipArc3d, false) && e->isDegenerate(point, tol) && point != nullptr &&
        point->isKindOf(DnGeEntityId::kPosition3d, false)) {
        point->transformBy(chain.transform);
        entity = point;
    } else {
        delete point;
    }
    delete e;
    return entity != nullptr;
}

bool DnGeImpOffsetCurve3d::isDegenerate(int& typeCode, const DnGeTol&) const
{
    DnGeImpEntity3d* entity = nullptr;
    if (!isDegenerate(entity, gDnGeDefaultTol))
        return false;
    // The entity is needed only for its code and is owned here, so the code is read before the
    // entity is deleted. typeCode is left untouched when the curve is not degenerate.
    typeCode = entity->type(true);
    delete entity;
    return true;
}

// Both pieces are full copies linked to the same base that differ only in their trim: [0, 10]
// split at 4 gives [0, 4] and [4, 10]. The split is made in this curve's own parameters, so a
// reversed curve needs no mapping. Both pieces are null if the parameter is outside the interval.
void DnGeImpOffsetCurve3d::getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const
{
    piece1 = nullptr;
    piece2 = nullptr;
    if (!m_interval.contains(param))
        return;
    DnGeImpOffsetCurve3d* first = copy(this);
    DnGeImpOffsetCurve3d* second = copy(this);
    if (first != nullptr) {
        setVariantTypeCode(*first, kDnGeOffsetCurveCode, kDnGeOffsetCurveCode2d);
        DnGeImpInterval i = m_interval;
        first->setInterval(i.setUpper(param), false);
    }
    if (second != nullptr) {
        setVariantTypeCode(*second, kDnGeOffsetCurveCode, kDnGeOffsetCurveCode2d);
        DnGeImpInterval i = m_interval;
        second->setInterval(i.setLower(param), false);
    }
    piece1 = first;
    piece2 = second;
}

bool DnGeImpOffsetCurve3d::explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& ownerFlags,
                                   const DnGeImpInterval* interval) const
{
    Chain chain;
    resolveChain(*this, chain);
    if (chain.base == nullptr)
        return false;
    const bool identity = chain.transform.isEqualTo(DnGeMatrix3d::kIdentity, DnGeTol(0.0, 0.0));
    if (chain.distance == 0.0 && chain.sameSense && identity)
        return chain.base->explode(curves, ownerFlags, interval);
    const DnGeImpInterval range = interval != nullptr ? *interval : m_interval;
    // The base explodes in its own parameters, so the range of a reversed curve is mirrored first.
    const DnGeImpInterval onBase = chain.sameSense ? range : mirrored(range, chain.baseInterval);
    DnGeArray<DnGeImpCurve3d*> pieces(0, 8);
    DnGeArray<int> pieceOwnership(0, 8);
    if (!chain.base->explode(pieces, pieceOwnership, &onBase))
        return false;
    curves.setLogicalLength(0);
    ownerFlags.setLogicalLength(0);
    for (int i = 0; i < pieces.length(); ++i) {
        DnGeImpCurve3d* piece = pieces[i];
        if (piece == nullptr)
            continue;
        // Each piece of the base gets the whole chain's normal and distance. A piece that is
        // itself an offset curve may be merged rather than nested, because keepBase is false.
        auto* wrapped = new (this) DnGeImpOffsetCurve3d(*piece, chain.normal, chain.distance, false);
        const bool owned = i < pieceOwnership.length() && pieceOwnership[i] != 0;
        if (wrapped == nullptr) {
            if (owned)
                delete piece;
            continue;
        }
        setVariantTypeCode(*wrapped, kDnGeOffsetCurveCode, kDnGeOffsetCurveCode2d);
        // The trim must be set before the reversal, which mirrors whatever interval is stored at
        // that moment.
        wrapped->setInterval(intervalOf(*piece), true);
        if (!chain.sameSense)
            wrapped->reverseParam();
        if (!identity)
            wrapped->transformBy(chain.transform);
        // The new curve's link now holds the piece the caller would have had to free.
        if (owned)
            piece->release();
        // The base lists its pieces in its own direction. For a reversed curve each one goes in at
        // the front, so base pieces A, B, C come out as C, B, A and follow this curve from start
        // to end.
        if (chain.sameSense || curves.isEmpty()) {
            curves.append(wrapped);
        } else {
            curves.insertAt(0, wrapped);
        }
        // The wrappers are new objects, so each is flagged as the caller's to free, whoever owns
        // the piece beneath it. Skipped pieces add to neither array, which keeps the two the same
        // length.
        ownerFlags.append(1);
    }
    return true;
}

// Builds no nested offset: it copies this curve and adjusts the copy's distance, so repeated
// offsets stay one level deep. An opposing plane normal turns the sign, so offsetting a distance
// of 3 by 2 gives 5 with matching normals and 1 with opposing ones.
DnGeImpCurve3d* DnGeImpOffsetCurve3d::offset(double distance, const DnGeVector3d& planeNormal,
                                             DnGeArray<double>* rangesA, DnGeArray<double>* rangesB, int,
                                             const DnGeTol& tol) const
{
    // A NaN or infinite distance would spoil every later evaluation, so it is refused.
    if (!std::isfinite(distance))
        return nullptr;
    DnGeImpOffsetCurve3d* result = copy(this);
    if (result == nullptr)
        return nullptr;
    if (m_normal.isZeroLength())
        result->m_normal = planeNormal;
    result->m_distance += planeNormal.dotProduct(m_normal) < 0.0 ? -distance : distance;
    return closeOffsetGap(*this, result, rangesA, rangesB, tol);
}

DnGeImpBoundBlock3d& DnGeImpOffsetCurve3d::boundBlock(DnGeImpBoundBlock3d& block, int dimension,
                                                      const DnGeImpInterval& interval, bool keepOriented) const
{
    return DnGeImpCurve3d::boundBlock(block, dimension, interval, keepOriented);
}

bool DnGeImpOffsetCurve3d::intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal,
                                         DnGeCurveCurveIntResults& results, const DnGeTol& tol) const
{
    Chain chain;
    resolveChain(*this, chain);
    // The shortcut needs the base's points to be this curve's points.
    if (chain.base == nullptr || chain.distance != 0.0 ||
        !chain.transform.isEqualTo(DnGeMatrix3d::kIdentity, DnGeTol(0.0, 0.0))) {
        return DnGeImpCurve3d::intersectWith(curve, planeNormal, results, tol);
    }
    auto* base = const_cast<DnGeImpCurve3d*>(chain.base);
    // The base is narrowed to the stretch this curve covers so that hits outside the trim are not
    // reported. It is shared, so its own interval must be restored on any path added after this
    // point.
    const DnGeImpInterval saved = intervalOf(*base);
    base->setInterval(intervalOnBase(chain), true);
    // Results go into a separate list first, since their parameters are the base's and must be
    // mapped before they join the caller's.
    DnGeCurveCurveIntResults local;
    if (local.isSwapped() != results.isSwapped())
        local.toggleSwapped();
    const bool found = base->intersectWith(curve, planeNormal, local, tol);
    base->setInterval(saved, true);
    appendMapped(local, chain, results, false);
    return found;
}

bool DnGeImpOffsetCurve3d::getOffsetSelfIntersections(DnGeCurveCurveIntResults& results,
                                                      const DnGeVector3d& planeNormal, double distance,
                                                      const DnGeTol& tol) const
{
    Chain chain;
    resolveChain(*this, chain);
    results.clear();
    if (chain.base == nullptr)
        return false;
    // The self-intersections of an offset of this curve are those of its base offset by the
    // combined distance, measured along the chain's normal. A chain distance of 3 and a request of
    // 2 give 5 on the same side and 1 on the opposite side.
    const double total =
        chain.normal.dotProduct(planeNormal) > 0.0 ? chain.distance + distance : chain.distance - distance;
    auto* base = const_cast<DnGeImpCurve3d*>(chain.base);
    const DnGeImpInterval saved = intervalOf(*base);
    base->setInterval(intervalOnBase(chain), true);
    DnGeCurveCurveIntResults local;
    if (local.isSwapped() != results.isSwapped())
        local.toggleSwapped();
    const bool found = base->getOffsetSelfIntersections(local, chain.normal, total, tol);
    base->setInterval(saved, true);
    // Both parameters of a self-intersection lie on this curve, so both are mapped back.
    appendMapped(local, chain, results, true);
    return found;
}

void DnGeImpOffsetCurve3d::getInvalidRanges(DnGeArray<double>& starts, DnGeArray<double>& ends, int capacity) const
{
    // Cleared before any early return, so a curve without a base or a bounded interval yields
    // empty lists.
    starts.setLogicalLength(0);
    ends.setLogicalLength(0);
    Chain chain;
    resolveChain(*this, chain);
    if (chain.base == nullptr || !m_interval.isBounded() || capacity < 1)
        return;
    // The search runs in the base's own parameters; the answer is mapped back.
    const DnGeImpInterval onBase = intervalOnBase(chain);
    const double lo = onBase.lowerBound();
    const double hi = onBase.upperBound();
    // Written as a negated comparison so that NaN bounds are rejected too.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
        return;
    SpeedContext ctx;
    ctx.normal = chain.normal;
    ctx.distance = chain.distance;
    ctx.pointOnBase.setCurve(chain.base);
    // One gap fewer than samples, so that both ends of the range are sampled.
    const double step = (hi - lo) / (kDnGeOffsetSpeedSamples - 1);
    double largest = 0.0;
    for (int k = 0; k < kDnGeOffsetSpeedSamples; ++k) {
        const double v = std::fabs(offsetSpeed(&ctx, lo + k * step));
        if (v > largest)
            largest = v;
    }
    // The size of the function depends on the base's parametrization and on the distance, so the
    // tolerance is taken relative to the largest sampled value and not as a fixed number.
    const double scale = largest * kDnGeOffsetSpeedScale;
    const NmFuncC1 speed(&ctx, &offsetSpeed, &offsetSpeedDerivative, lo, hi);
    NmVector found;
    speed.findAllRoots(capacity, found, scale);
    DnGeArray<double> r(0, 8);
    for (int i = 0; i < found.size(); ++i)
        r.append(found[i]);
    // Roots closer than 1e-6 are one.
    for (int i = r.length() - 1; i >= 1; --i) {
        if (r[i] - r[i - 1] < kDnGeOffsetRootMergeTol)
            r.removeAt(i);
    }
    double period = 0.0;
    if (r.length() >= 2 && r[0] - lo < kDnGeOffsetRootMergeTol && hi - r.last() < kDnGeOffsetRootMergeTol &&
        isPeriodic(period, false) && std::fabs((hi - lo) - period) < kDnGeOffsetRootMergeTol) {
        // The seam of a whole periodic curve is no sign change.
        r.removeAt(r.length() - 1);
        r.removeAt(0);
    }
    // The ends of the range are added as outer marks so that every inner root has a neighbour on
    // both sides. A root already lying at an end serves as that mark itself.
    const bool addLo = !(!r.isEmpty() && r[0] - lo < kDnGeOffsetRootMergeTol);
    const bool addHi = !(!r.isEmpty() && hi - r.last() < kDnGeOffsetRootMergeTol);
    DnGeArray<double> a(0, 8);
    if (addLo)
        a.append(lo);
    a.appendArray(r);
    if (addHi)
        a.append(hi);
    // Keep only the roots where the speed changes sign.
    if (a.length() >= 2) {
        // The sign between two marks is read at their midpoint, and a root stays only if the signs
        // on its two sides differ. With marks 0, 2, 5, 10 and speeds +, +, - at 1, 3.5 and 7.5,
        // the root at 2 only touches zero and goes, while 5 stays.
        double f0 = offsetSpeed(&ctx, 0.5 * (a[0] + a[1]));
        for (int i = 1; i < a.length() - 1; ++i) {
            double f1 = offsetSpeed(&ctx, 0.5 * (a[i] + a[i + 1]));
            while (f0 * f1 >= 0.0 && i < a.length() - 1) {
                a.removeAt(i);
                if (i >= a.length() - 1)
                    break;
                f1 = offsetSpeed(&ctx, 0.5 * (a[i] + a[i + 1]));
            }
            f0 = f1;
        }
    }
    if (addLo && !a.isEmpty())
        a.removeAt(0);
    if ((addHi || a.length() == 1) && !a.isEmpty())
        a.removeAt(a.length() - 1);
    // Slightly below zero in proportion to the function's size, so that an end whose speed is zero
    // but for rounding does not count as running backwards.
    const double threshold = -scale * 2.220446049250313e-16;
    DnGeArray<double> breaks(0, 8);
    // A curve that already runs backwards at an end has no root to mark that side of the range, so
    // the end itself becomes the break.
    if (offsetSpeed(&ctx, lo) < threshold)
        breaks.append(lo);
    breaks.appendArray(a);
    if (offsetSpeed(&ctx, hi) < threshold)
        breaks.append(hi);
    // Breaks are read in twos, as the start and end of a backward stretch. If the only sign change
    // is at 2 and the speed is still negative at the end 10, the breaks are 2 and 10 and form one
    // range.
    const int pairs = breaks.length() / 2;
    for (int i = 0; i < pairs; ++i) {
        starts.append(chain.fromBase(breaks[2 * i]));
        ends.append(chain.fromBase(breaks[2 * i + 1]));
    }
}
