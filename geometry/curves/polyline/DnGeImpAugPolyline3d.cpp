/*
 * Keeps sampled vertices, their knots and two derivative arrays in step with each other and with
 * the curve they came from. The knots are the source's own sample parameters, so a derivative
 * array left empty at construction can be filled later by evaluating the source at each knot. Link
 * callbacks decide whether the samples follow a change of the source, the object deletes itself,
 * or only the source pointer is dropped. Splitting leaves vertices and knots to the base class and
 * then adds matching derivatives.
 */
#include "geometry/curves/polyline/DnGeImpAugPolyline3d.h"

#include <cstring>

#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeLink.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {
// A transformation of the source whose linear part stretches no more than this is followed;
// beyond it the samples no longer meet the sag and the cache goes.
constexpr double kFollowableNorm = 1.1;

// Kinds are compared by text rather than by pointer, so an equal name stored elsewhere still
// matches; a null link never does.
bool isSamplePointsLink(const DnGeLink* link)
{
    return link != nullptr && std::strcmp(link->kindName(), kDnGeLinkCurveSamplePoints) == 0;
}
} // namespace

DnGeImpAugPolyline3d::DnGeImpAugPolyline3d() { setStoredCode(kDnGeAugPolylineCode); }

// The source pointer is copied, not the curve behind it, so a copy with empty derivative arrays
// fills them from the same source.
DnGeImpAugPolyline3d::DnGeImpAugPolyline3d(const DnGeImpAugPolyline3d& other)
    : DnGeImpPolyline3d(other),
      m_firstDerivs(other.m_firstDerivs),
      m_secondDerivs(other.m_secondDerivs),
      m_source(other.m_source),
      m_sag(other.m_sag)
{
}

DnGeImpAugPolyline3d::DnGeImpAugPolyline3d(const DnGeImpCurve3d& source, double t0, double t1, double sag,
                                           int derivCount)
    : DnGeImpAugPolyline3d()
{
    m_sag = sag;
    DnGeImpPointOnCurve3d poc(&source);
    DnGeArray<double> params(0, 8);
    // An array that is not requested stays empty, and that emptiness is what later tells the fill
    // methods there is work to do.
    source.getSamplePoints(t0, t1, sag, poc, controlPointArray(), params, derivCount >= 1 ? &m_firstDerivs : nullptr,
                           derivCount >= 2 ? &m_secondDerivs : nullptr);
    knotVector() = params;
    m_source = &source;
}

DnGeImpAugPolyline3d::~DnGeImpAugPolyline3d() = default;

bool DnGeImpAugPolyline3d::isKindOf(int code, bool useStored) const
{
    if (code == type(useStored))
        return true;
    return DnGeImpPolyline3d::isKindOf(code, useStored);
}

int DnGeImpAugPolyline3d::type(bool useStored) const
{
    if (!useStored)
        return kDnGeAugPolylineCode;
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpAugPolyline3d* DnGeImpAugPolyline3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpAugPolyline3d(*this);
}

DnGeImpAugPolyline3d* DnGeImpAugPolyline3d::copy() const { return new DnGeImpAugPolyline3d(*this); }

bool DnGeImpAugPolyline3d::isHeldBy(const DnGeLink* link) const
{
    return link->secondObject() == this && link->holdsSecond();
}

void DnGeImpAugPolyline3d::linkedObjectModified(DnGeLink* link)
{
    // Only an object the link keeps alive may delete itself; one its creator owns stays.
    if (isSamplePointsLink(link) && isHeldBy(link))
        delete this;
}

void DnGeImpAugPolyline3d::linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& matrix)
{
    if (!isSamplePointsLink(link))
        return;
    if (matrix.norm() <= kFollowableNorm) {
        // Done in place rather than through transformBy, so following the source sends no
        // transformation notice from this object.
        transformInPlace(matrix);
    } else if (isHeldBy(link)) {
        // Nothing may touch a member after this, so the deletion ends the method.
        delete this;
    }
}

void DnGeImpAugPolyline3d::linkedObjectDeleted(DnGeLink* link)
{
    // The far end must be the recorded source, since another curve's deletion says nothing about
    // m_source. With the pointer null the fill methods return early, and arrays already filled
    // keep their values.
    if (isSamplePointsLink(link) && link->otherObject(this) == m_source)
        m_source = nullptr;
}

bool DnGeImpAugPolyline3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    // The kind test has to pass before the static_cast below.
    if (other.storedCode() != storedCode() || !other.isKindOf(kDnGeAugPolylineCode, false))
        return false;
    if (!DnGeImpPolyline3d::isEqualTo(other, tol))
        return false;
    const auto& a = static_cast<const DnGeImpAugPolyline3d&>(other);
    // The arrays are compared as they stand, without filling them first, so filled and unfilled
    // first derivatives compare as different.
    if (a.m_firstDerivs.length() != m_firstDerivs.length())
        return false;
    for (int i = 0; i < m_firstDerivs.length(); ++i) {
        if (!m_firstDerivs[i].isEqualTo(a.m_firstDerivs[i], tol))
            return false;
    }
    return true;
}

// The knots stay as they are even when the matrix scales, because they are parameters of the
// source and not lengths.
void DnGeImpAugPolyline3d::transformInPlace(const DnGeMatrix3d& matrix)
{
    DnGeArray<DnGePoint3d>& v = controlPointArray();
    for (int i = 0; i < v.length(); ++i)
        v[i].transformBy(matrix);
    for (int i = 0; i < m_firstDerivs.length(); ++i)
        m_firstDerivs[i].transformBy(matrix);
    for (int i = 0; i < m_secondDerivs.length(); ++i)
        m_secondDerivs[i].transformBy(matrix);
    invalidateShape();
}

void DnGeImpAugPolyline3d::transformBy(const DnGeMatrix3d& matrix)
{
    transformInPlace(matrix);
    notifyTransformed(matrix);
}

DnGeImpEntity3d* DnGeImpAugPolyline3d::project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                                               const DnGeTol&) const
{
    DnGeImpAugPolyline3d* result = copy(this);
    if (result == nullptr)
        return nullptr;
    result->transformBy(projectionMatrix(plane, direction));
    // Runs after the transformation because the chord lengths must be measured between the
    // projected vertices.
    result->rebuildKnots();
    return result;
}

void DnGeImpAugPolyline3d::getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const
{
    // Cleared first, so a split that fails leaves both results null.
    piece1 = nullptr;
    piece2 = nullptr;
    auto* first = new (this) DnGeImpAugPolyline3d();
    auto* second = new (this) DnGeImpAugPolyline3d();
    Split split;
    if (first == nullptr || second == nullptr || !splitInto(param, *first, *second, split)) {
        delete first;
        delete second;
        return;
    }
    // splitInto has just stamped both pieces with the plain polyline codes, so the augmented codes
    // can only be set after it.
    setVariantTypeCode(*first, kDnGeAugPolylineCode, kDnGeAugPolylineCode2d);
    setVariantTypeCode(*second, kDnGeAugPolylineCode, kDnGeAugPolylineCode2d);
    ensureFirstDerivs();
    const int n = m_firstDerivs.length();
    const int i = split.span;
    // Derivatives only when every vertex has one.
    if (n > i + 1 && n >= numControlPoints()) {
        // Linear blend of the two neighbouring derivatives, not an evaluation of the source: with
        // fraction 0.25, (1,0,0) and (1,4,0) give (1,1,0).
        const DnGeVector3d d = m_firstDerivs[i] + (m_firstDerivs[i + 1] - m_firstDerivs[i]) * split.fraction;
        for (int k = 0; k <= i; ++k)
            first->m_firstDerivs.append(m_firstDerivs[k]);
        // The same flags decided whether the split point became a vertex of each piece, which
        // keeps derivatives and vertices parallel.
        if (split.pointInFirst)
            first->m_firstDerivs.append(d);
        if (split.pointInSecond)
            second->m_firstDerivs.append(d);
        for (int k = i + 1; k < n; ++k)
            second->m_firstDerivs.append(m_firstDerivs[k]);
    }
    piece1 = first;
    piece2 = second;
}

bool DnGeImpAugPolyline3d::rebuildKnots() { return DnGeImpPolyline3d::rebuildKnots(); }

void DnGeImpAugPolyline3d::getPoints(DnGeArray<DnGePoint3d>& out) const { out = controlPoints(); }

void DnGeImpAugPolyline3d::getFirstDerivs(DnGeArray<DnGeVector3d>& out) const
{
    ensureFirstDerivs();
    out = m_firstDerivs;
}

void DnGeImpAugPolyline3d::getSecondDerivs(DnGeArray<DnGeVector3d>& out) const
{
    ensureSecondDerivs();
    out = m_secondDerivs;
}

void DnGeImpAugPolyline3d::ensureFirstDerivs() const
{
    // Without a source an empty array stays empty, so callers of getFirstDerivs can receive no
    // entries.
    if (m_source == nullptr || !m_firstDerivs.isEmpty())
        return;
    DnGeImpPointOnCurve3d poc(m_source);
    for (int i = 0; i < numKnots(); ++i)
        m_firstDerivs.append(poc.deriv(1, knotAt(i)));
}

void DnGeImpAugPolyline3d::ensureSecondDerivs() const
{
    if (m_source == nullptr || !m_secondDerivs.isEmpty())
        return;
    // Read once before the loop: the first append makes the array non-empty, so a test inside the
    // loop would stop after one entry.
    const bool fillFirst = m_firstDerivs.isEmpty();
    DnGeImpPointOnCurve3d poc(m_source);
    for (int i = 0; i < numKnots(); ++i) {
        poc.setParameter(knotAt(i));
        if (fillFirst)
            m_firstDerivs.append(poc.deriv(1));
        m_secondDerivs.append(poc.deriv(2));
    }
}
