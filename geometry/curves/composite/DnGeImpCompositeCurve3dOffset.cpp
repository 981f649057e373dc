// The composite curve's offset: every component offsets itself, and at each corner the two
// offset pieces are joined by the join kind (outer side) or bridged by an arc recorded as
// invalid (inner side, where the pieces overlap). The pieces become a new composite.

#include <cmath>
#include <new>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/base/DnGeCurveIntersect.h"
#include "geometry/curves/composite/DnGeImpCompositeCurve3d.h"
#include "geometry/kernel/DnGeEntityId.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Returns a copy, so the value read here stays as it was when the curve is trimmed or extended
// later. joinOffsetPieces relies on that to put a piece back.
DnGeImpInterval ownInterval(const DnGeImpCurve3d& c)
{
    DnGeImpInterval i(kDnGeCompositeIntervalTol);
    c.getExtendedInterval(i, false, false);
    return i;
}

} // namespace

// Treats one corner and reports whether it was joined. The tangents come from the source curve, so
// prev or next may be null where that neighbour collapsed. Join kind 2 can close the gap by moving
// the ends of prev and next alone, and the result is then true although pieces gained nothing.
// Otherwise the joining curve goes to the end of pieces, so the caller must run this before it
// appends next.
bool DnGeImpCompositeCurve3d::joinOffsetPieces(double d, const DnGeVector3d& normal,
                                               const DnGeImpPointOnCurve3d& pointAtEnd,
                                               const DnGeImpPointOnCurve3d& pointAtStart, DnGeImpCurve3d* prev,
                                               DnGeImpCurve3d* next, DnGeArray<DnGeImpCurve3d*>& invalid, int joinKind,
                                               DnGeArray<DnGeImpCurve3d*>& pieces, const DnGeTol& tol) const
{
    const DnGePoint3d v = pointAtEnd.point();
    const DnGeVector3d t1 = pointAtEnd.deriv(1);
    const DnGeVector3d t2 = pointAtStart.deriv(1);
    const DnGeVector3d nd = normal * d;
    // o1 and o2 are the unit directions from the corner to the two offset ends, and the sign of d
    // picks the side. With normal (0,0,1), d = 1 and t1 = (1,0,0), o1 is (0,1,0), the left of
    // travel; d = -1 gives (0,-1,0).
    const DnGeVector3d o1 = nd.crossProduct(t1).normal(gDnGeDefaultTol);
    const DnGeVector3d o2 = nd.crossProduct(t2).normal(gDnGeDefaultTol);
    // Without both directions (a tangent that vanishes) there is no corner to treat.
    if (o1.isZeroLength(gDnGeDefaultTol) || o2.isZeroLength(gDnGeDefaultTol))
        return false;
    const double r = std::fabs(d);
    // Measured about -nd, the angle grows from o1 toward t1, which is the way an outer arc has to
    // turn.
    const double alpha = o1.angleTo(o2, -nd, false);
    const DnGePoint3d q1 = v + o1 * r;
    const DnGePoint3d q2 = v + o2 * r;
    // Offset ends that already meet, as at a smooth joint, leave no gap to fill.
    if (q1.isEqualTo(q2, tol))
        return false;

    // A negative sigma means the curve turns away from the offset side, so the gap is on the outer
    // side. With o1 = (0,1,0), a right turn to t2 = (0,-1,0) gives -1, and a left turn to (0,1,0)
    // gives 1, the inner side. Zero is handled as inner.
    double sigma = 0.0;
    if (o1.isPerpendicularTo(t2, tol)) {
        // Parallel tangents: the curvature tells the side.
        const DnGeVector3d d1 = pointAtEnd.deriv(2);
        // Tangents that agree have equal offset ends and returned above, so here the curve doubles
        // back and o2 is opposite to o1. The second derivative at the end decides, or the one at
        // the start where the first vanishes, as on a straight piece.
        sigma = d1.isZeroLength(tol) ? pointAtStart.deriv(2).dotProduct(o1) : d1.dotProduct(o2);
    } else {
        sigma = o1.dotProduct(t2);
    }

    DnGeImpCurve3d* made = nullptr;
    if (sigma < 0.0) {
        const bool both = prev != nullptr && next != nullptr;
        DnGeImpInterval prevInterval(kDnGeCompositeIntervalTol), nextInterval(kDnGeCompositeIntervalTol);
        if (both) {
            prevInterval = ownInterval(*prev);
            nextInterval = ownInterval(*next);
        }
        // With a neighbour missing there is nothing to extend to an intersection, so the arc about
        // the corner is the one join left.
        bool arc = !both || joinKind == 0;
        if (both && joinKind == 2) {
            if (joinAtIntersection(*prev, *next, prevInterval.upperBound(), nextInterval.lowerBound(), normal, tol)) {
                return true;
            }
            arc = true;
        } else if (both && joinKind == 1) {
            DnGeVector3d b = o1 + o2;
            // Opposite offset directions cancel out; the tangent then serves as the bisector and
            // points past the tip of the curve.
            if (b.isZeroLength(tol))
                b = t1;
            b.normalize(gDnGeDefaultTol);
            DnGeVector3d dir = o1.crossProduct(o2).isZeroLength(tol) ? q2 - q1 : nd.crossProduct(b);
            // The chamfer runs the way the curve travels, from the first piece to the second.
            if (dir.dotProduct(q2 - q1) < 0.0)
                dir.negate();
            // The line lies at distance r from the corner, square to the bisector, so it would
            // touch the round join at its middle. For r = 1, o1 = (0,1,0) and o2 = (1,0,0) it
            // passes through v + (0.71,0.71,0) and, after the sign test, runs along
            // (0.71,-0.71,0).
            DnGeImpLinearEnt3d line(v + b * r, dir, false, false);
            bool joined = false;
            if (joinAtIntersection(*prev, line, prevInterval.upperBound(), 0.0, normal, tol)) {
                if (joinAtIntersection(line, *next, 0.0, nextInterval.lowerBound(), normal, tol)) {
                    joined = true;
                } else {
                    // The first intersection has already moved the end of prev. Its saved interval
                    // is put back so that the arc made below still meets it at q1.
                    prev->setInterval(prevInterval, true);
                }
            }
            if (joined) {
                const DnGeImpInterval li = ownInterval(line);
                auto* segment = new (this)
                    DnGeImpLinearEnt3d(line.evalPoint(li.lowerBound()), line.evalPoint(li.upperBound()), true, true);
                if (segment != nullptr) {
                    setVariantTypeCode(*segment, kDnGeCompositeSegmentCode, kDnGeCompositeSegmentCode2d);
                    made = segment;
                }
            }
            arc = made == nullptr;
        }
        if (arc) {
            // Starting at o1 and turning toward t1, the arc leaves along the first piece's tangent
            // and reaches o2 after alpha. For the right turn above that is a quarter turn from
            // (0,1,0) to (1,0,0).
            auto* a = new (this) DnGeImpEllipArc3d(v, o1, t1.normal(gDnGeDefaultTol), r, r, 0.0, alpha);
            if (a != nullptr)
                setVariantTypeCode(*a, kDnGeCompositeArcCode, kDnGeCompositeArcCode2d);
            made = a;
        }
    } else {
        // The inner arc turns the other way, hence the negated tangent and the rest of the full
        // turn. In the left turn above alpha is three quarters of a turn, which leaves a sweep of
        // one quarter.
        double sweep = kTwoPi - alpha;
        if (sweep == 0.0)
            sweep = kTwoPi;
        auto* a = new (this) DnGeImpEllipArc3d(v, o1, -t1.normal(gDnGeDefaultTol), r, r, 0.0, sweep);
        if (a != nullptr) {
            setVariantTypeCode(*a, kDnGeCompositeArcCode, kDnGeCompositeArcCode2d);
            invalid.append(a);
        }
        made = a;
    }
    if (made == nullptr)
        return false;
    pieces.append(made);
    return true;
}

// Walks the components in order, adding each join before the piece that follows it so that pieces
// stays in travel order, then builds the composite, maps the backward ranges and links the invalid
// arcs. Returns null for an empty curve, a non-finite distance, or as soon as one component yields
// no offset. Ranges are reported only when both starts and ends are given.
DnGeImpCurve3d* DnGeImpCompositeCurve3d::offset(double d, const DnGeVector3d& normal, DnGeArray<double>* starts,
                                                DnGeArray<double>* ends, int joinKind, const DnGeTol& tol) const
{
    const int n = m_components.length();
    if (n == 0 || !std::isfinite(d))
        return nullptr;
    const bool wantRanges = starts != nullptr && ends != nullptr;
    if (wantRanges) {
        starts->setLogicalLength(0);
        ends->setLogicalLength(0);
    }
    DnGeArray<DnGeImpCurve3d*> pieces(2 * n, 8);
    DnGeArray<DnGeImpCurve3d*> invalid(n, 8);
    // Each backward range with the piece it lies on; the piece is looked up in the result
    // later, where exploding may have turned it into several components.
    DnGeArray<DnGeImpCurve3d*> rangePieces(0, 8);
    DnGeArray<double> rangeStarts(0, 8), rangeEnds(0, 8);
    DnGeImpPointOnCurve3d pStart, pPrevEnd, pFirst;
    DnGeImpCurve3d* previous = nullptr;
    DnGeImpCurve3d* first = nullptr;
    DnGeImpCurve3d* degenerate = nullptr;
    // The invalid arcs are not deleted separately, because each of them is in pieces too.
    auto dropAll = [&]() {
        for (int i = 0; i < pieces.length(); ++i)
            delete pieces[i];
        delete degenerate;
    };

    for (int i = 0; i < n; ++i) {
        const DnGeImpCurve3d& component = *m_components[i];
        DnGeArray<double> compStarts(0, 8), compEnds(0, 8);
        DnGeImpCurve3d* off = component.offset(d, normal, starts != nullptr ? &compStarts : nullptr,
                                               ends != nullptr ? &compEnds : nullptr, joinKind, tol);
        if (off == nullptr) {
            dropAll();
            return nullptr;
        }
        int code = 0;
        if (off->isDegenerate(code, gDnGeDefaultTol) &&
            (code == kDnGeCompositePointCode || code == kDnGeCompositePointCode2d)) {
            // An offset that collapsed to a point takes no part in the corners.
            delete degenerate;
            degenerate = off;
            off = nullptr;
        }
        const DnGeImpInterval interval = ownInterval(component);
        // Corners are measured on the source components, so they have a point and tangents even
        // where the offset collapsed.
        pStart.setCurve(&component);
        pStart.setParameter(interval.lowerBound());
        if (i == 0) {
            pFirst.setCurve(&component);
            pFirst.setParameter(interval.lowerBound());
            first = off;
        } else {
            joinOffsetPieces(d, normal, pPrevEnd, pStart, previous, off, invalid, joinKind, pieces, tol);
        }
        if (off != nullptr)
            pieces.append(off);
        if (off != nullptr && wantRanges) {
            for (int k = 0; k < compStarts.length() && k < compEnds.length(); ++k) {
                rangePieces.append(off);
                rangeStarts.append(compStarts[k]);
                rangeEnds.append(compEnds[k]);
            }
        }
        pPrevEnd.setCurve(&component);
        pPrevEnd.setParameter(interval.upperBound());
        if (i + 1 == n && pPrevEnd.point().isEqualTo(pFirst.point(), gDnGeDefaultTol)) {
            // Closed: the last corner lies between the last piece and the first.
            joinOffsetPieces(d, normal, pPrevEnd, pFirst, off, first, invalid, joinKind, pieces, tol);
        }
        previous = off;
    }

    // Every component collapsed: the answer is a curve too, the last collapsed offset, whose
    // isDegenerate gives the point.
    if (pieces.isEmpty())
        return degenerate;
    delete degenerate;
    // dropAll deletes this pointer as well, so it must not keep the freed object.
    degenerate = nullptr;

    auto* result = new (this) DnGeImpCompositeCurve3d(pieces, true);
    if (result == nullptr) {
        dropAll();
        return nullptr;
    }
    setVariantTypeCode(*result, kDnGeCompositeCurveCode, kDnGeCompositeCurveCode2d);
    result->addLink(const_cast<DnGeImpCompositeCurve3d*>(this), kDnGeLinkExactOffsetCurve);

    if (wantRanges) {
        bool pending = false;
        double ps = 0.0, pe = 0.0;
        int previousIndex = -1;
        DnGePoint3d previousEnd;
        for (int k = 0; k < rangePieces.length(); ++k) {
            int js = -1, je = -1;
            double s = 0.0, e = 0.0;
            if (!result->mapPieceParam(*rangePieces[k], rangeStarts[k], js, s) ||
                !result->mapPieceParam(*rangePieces[k], rangeEnds[k], je, e)) {
                continue;
            }
            const DnGePoint3d startPoint = rangePieces[k]->evalPoint(rangeStarts[k]);
            const DnGePoint3d endPoint = rangePieces[k]->evalPoint(rangeEnds[k]);
            // Ranges that touch on the same or the next component are merged: 4 to 5 followed by 5
            // to 6 becomes 4 to 6. A joining arc between two pieces takes an index of its own, so
            // the ranges on either side of it stay apart.
            const bool follows =
                pending && (js == previousIndex || js == previousIndex + 1) && startPoint.isEqualTo(previousEnd, tol);
            if (follows) {
                pe = e;
            } else {
                if (pending) {
                    starts->append(ps);
                    ends->append(pe);
                }
                ps = s;
                pe = e;
                pending = true;
            }
            previousIndex = je;
            previousEnd = endPoint;
        }
        if (pending) {
            starts->append(ps);
            ends->append(pe);
        }
    }
    for (int i = 0; i < invalid.length(); ++i)
        result->addLink(invalid[i], kDnGeLinkCompositeInvalidArc);
    // This gives up the function's own hold on the pieces. It has to come after the range mapping,
    // which still evaluates them, including those the composite took apart and does not hold
    // itself.
    for (int i = 0; i < pieces.length(); ++i)
        pieces[i]->release();
    return result;
}

// Turns a parameter on an offset piece into the component index and parameter of this composite.
// Returns false, possibly with index and global untouched, when the piece cannot be found here.
bool DnGeImpCompositeCurve3d::mapPieceParam(const DnGeImpCurve3d& piece, double local, int& index, double& global) const
{
    const int direct = m_components.find(const_cast<DnGeImpCurve3d*>(&piece));
    if (direct >= 0) {
        index = direct;
        global = localToGlobal(local, direct);
        return true;
    }
    // A piece that was taken apart: its own component at that parameter.
    if (!piece.isKindOf(kDnGeCompositeCurveCode, false))
        return false;
    const auto& inner = static_cast<const DnGeImpCompositeCurve3d&>(piece);
    if (inner.numComponents() == 0)
        return false;
    int innerIndex = 0;
    double scale = 1.0;
    const double innerLocal = inner.globalToLocal(local, innerIndex, scale);
    // Components are matched by address, which works because the composite holds the inner
    // component itself and not a copy.
    const int found = m_components.find(inner.m_components[innerIndex]);
    if (found < 0)
        return false;
    index = found;
    global = localToGlobal(innerLocal, found);
    return true;
}
