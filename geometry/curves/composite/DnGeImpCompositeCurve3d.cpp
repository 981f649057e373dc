// The composite curve's data, construction, parameter mapping, evaluation and the simple
// overrides.

#include "geometry/curves/composite/DnGeImpCompositeCurve3d.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeEntityId.h"
#include "geometry/kernel/DnGeExternalGeom.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

DnGeImpCurve3d* makeComposite(const DnGeImpObject* owner, const DnGeArray<DnGeImpCurve3d*>& curves, bool explode)
{
    return new (owner) DnGeImpCompositeCurve3d(curves, explode);
}

// Called through a function pointer with any curve; for a curve that is not a composite or an
// index out of range it returns false and leaves `global` untouched.
bool compositeLocalToGlobal(const DnGeImpCurve3d& curve, double local, int index, double& global)
{
    if (!curve.isKindOf(kDnGeCompositeCurveCode, false))
        return false;
    const auto& composite = static_cast<const DnGeImpCompositeCurve3d&>(curve);
    if (index < 0 || index >= composite.numComponents())
        return false;
    global = composite.localToGlobal(local, index);
    return true;
}

bool isPointCode(int code) { return code == kDnGeCompositePointCode || code == kDnGeCompositePointCode2d; }

} // namespace

void registerCompositeCurveFactories() { DnGeImpCompositeCurve3d::registerFactories(); }

void DnGeImpCompositeCurve3d::registerFactories()
{
    DnGeCurveFactories::setMakeCompositeCurve(&makeComposite);
    DnGeCurveFactories::setCompositeLocalToGlobal(&compositeLocalToGlobal);
}

// Frees the points made by `componentPointOnCurve`; `current` only aliases one of them, so it is
// not deleted again. Entries never used are null, which delete accepts.
DnGeCompCrvEvalData::~DnGeCompCrvEvalData()
{
    for (int i = 0; i < pointsOnComponents.length(); ++i)
        delete pointsOnComponents[i];
}

DnGeImpCompositeCurve3d::DnGeImpCompositeCurve3d(const DnGeArray<DnGeImpCurve3d*>& curves, bool explode)
    : m_components(curves.length(), 8), m_breakpoints(curves.length() + 1, 8)
{
    setStoredCode(kDnGeCompositeCurveCode);
    setComponents(curves, explode);
}

DnGeImpCompositeCurve3d::DnGeImpCompositeCurve3d(const DnGeImpCompositeCurve3d& other)
    : DnGeImpCurve3d(other),
      m_components(other.m_components.length(), 8),
      m_breakpoints(other.m_breakpoints.length(), 8)
{
    // Each component is copied, so that transforming or reversing one composite does not change
    // the other's curves.
    DnGeArray<DnGeImpCurve3d*> copies(other.m_components.length(), 8);
    for (int i = 0; i < other.m_components.length(); ++i) {
        DnGeImpEntity3d* c = other.m_components[i]->copy(this);
        if (c != nullptr)
            copies.append(static_cast<DnGeImpCurve3d*>(c));
    }
    setComponents(copies, true);
    // The links hold the copies from here on.
    for (int i = 0; i < copies.length(); ++i)
        copies[i]->release();
    // Must follow `setComponents`, which resets the interval to the full breakpoint range; a
    // trimmed composite would otherwise come out untrimmed.
    m_interval = other.m_interval;
}

DnGeImpCompositeCurve3d::~DnGeImpCompositeCurve3d() = default;

// Works in a fixed order: collect the new list, link it, unlink what dropped out, compute the
// breakpoints, then release the pieces this call owns. Null entries and the composite itself are
// ignored. The interval is reset to the full range, so a caller that wants a sub-range sets it
// afterwards.
void DnGeImpCompositeCurve3d::setComponents(const DnGeArray<DnGeImpCurve3d*>& curves, bool explode)
{
    // A copy, because `m_components` is emptied below while the old list is still needed to tell
    // which links exist already.
    const DnGeArray<DnGeImpCurve3d*> old = m_components;
    DnGeArray<DnGeImpCurve3d*> fresh(curves.length(), 8);
    DnGeArray<int> owned(curves.length(), 8);
    DnGeArray<DnGeImpCurve3d*> arcs(0, 8);
    const DnGeImpCurve3d* firstGiven = nullptr;
    for (int i = 0; i < curves.length(); ++i) {
        DnGeImpCurve3d* k = curves[i];
        if (k == nullptr || k == this)
            continue;
        if (firstGiven == nullptr)
            firstGiven = k;
        int code = 0;
        // Only a collapse to a point drops the curve; one that degenerates to some other kind
        // stays.
        if (k->isDegenerate(code, gDnGeDefaultTol) && isPointCode(code))
            continue;
        // Without `explode` a curve is kept whole, a composite included. A curve that does not
        // explode, or gives no pieces, falls through and is added as it is.
        if (explode) {
            DnGeArray<DnGeImpCurve3d*> pieces(0, 8);
            DnGeArray<int> flags(0, 8);
            if (k->explode(pieces, flags, nullptr) && !pieces.isEmpty()) {
                for (int p = 0; p < pieces.length(); ++p) {
                    if (pieces[p] == nullptr)
                        continue;
                    fresh.append(pieces[p]);
                    // A nonzero flag means the piece was made for this call and has to be released
                    // once it is linked; a missing flag counts as not owned.
                    owned.append(p < flags.length() ? flags[p] : 0);
                }
                if (k->isKindOf(kDnGeCompositeCurveCode, false)) {
                    // The arcs recorded as invalid are not part of the pieces' flags, so they are
                    // gathered here and linked to this composite at the end.
                    static_cast<const DnGeImpCompositeCurve3d*>(k)->invalidArcs(arcs);
                }
                continue;
            }
        }
        fresh.append(k);
        owned.append(0);
    }

    // New links first, so that a component kept from the old list is never without one.
    for (int i = 0; i < fresh.length(); ++i) {
        // A curve listed more than once gets a single link, added at its last occurrence; one
        // already in the old list keeps the link it has.
        if (!old.contains(fresh[i]) && !fresh.contains(fresh[i], i + 1))
            addLink(fresh[i], kDnGeLinkCompositeCurve);
    }
    for (int i = 0; i < old.length(); ++i) {
        if (!fresh.contains(old[i]))
            removeLink(old[i], kDnGeLinkCompositeCurve);
    }

    m_components.setLogicalLength(0);
    m_breakpoints.setLogicalLength(0);
    if (fresh.isEmpty() && firstGiven != nullptr) {
        // Every curve was a point: a unit segment along x from the first one stands in.
        DnGePoint3d a(0.0, 0.0, 0.0);
        DnGePoint3d e(1.0, 0.0, 0.0);
        DnGePoint3d p;
        if (hasStartPoint(*firstGiven, p))
            a = p;
        if (hasEndPoint(*firstGiven, p))
            e = p;
        // For a point at (2, 3, 0) both ends coincide, so the segment runs from (2, 3, 0) to (3,
        // 3, 0).
        if (a.isEqualTo(e, gDnGeDefaultTol))
            e = a + DnGeVector3d(1.0, 0.0, 0.0);
        auto* segment = new (this) DnGeImpLinearEnt3d(a, e - a, true, true);
        if (segment != nullptr) {
            addLink(segment, kDnGeLinkCompositeCurve);
            m_components.append(segment);
            m_breakpoints.append(0.0);
            m_breakpoints.append(1.0);
            segment->release();
        }
        m_interval.set(0.0, 1.0);
        return;
    }

    for (int i = 0; i < fresh.length(); ++i)
        m_components.append(fresh[i]);
    computeBreakpoints();
    for (int i = 0; i < fresh.length(); ++i) {
        // Comes after linking: releasing an owned piece earlier could destroy it while the list
        // still refers to it.
        if (owned[i] != 0)
            fresh[i]->release();
    }
    for (int i = 0; i < arcs.length(); ++i) {
        if (!old.contains(arcs[i]))
            addLink(arcs[i], kDnGeLinkCompositeInvalidArc);
    }
    // Fails only for an empty list, since `computeBreakpoints` gives one more breakpoint than
    // there are components otherwise.
    if (m_breakpoints.length() == m_components.length() + 1 && !m_components.isEmpty()) {
        m_interval.set(m_breakpoints[0], m_breakpoints.last());
    } else {
        m_interval = DnGeImpInterval(kDnGeCompositeIntervalTol);
    }
}

DnGeImpInterval DnGeImpCompositeCurve3d::componentInterval(int index) const
{
    DnGeImpInterval interval(kDnGeCompositeIntervalTol);
    m_components[index]->getExtendedInterval(interval, false, false);
    return interval;
}

// Sums the component lengths: lengths 2 and 3 give breakpoints 0, 2, 5. A single component uses
// its own bounds instead, so its parameter passes through unchanged. An unbounded component among
// several has no usable length and gets a stretch of zero.
void DnGeImpCompositeCurve3d::computeBreakpoints()
{
    const int n = m_components.length();
    m_breakpoints.setLogicalLength(0);
    if (n == 0)
        return;
    if (n == 1) {
        const DnGeImpInterval i = componentInterval(0);
        m_breakpoints.append(i.lowerBound());
        m_breakpoints.append(i.upperBound());
        return;
    }
    m_breakpoints.append(0.0);
    for (int i = 0; i < n; ++i) {
        const DnGeImpInterval c = componentInterval(i);
        double len = 0.0;
        if (c.isBounded())
            len = m_components[i]->length(c.lowerBound(), c.upperBound(), kDnGeCompositeBreakpointLengthTol);
        // A length that is not a number would make the breakpoints unordered; such a
        // component gets no stretch of the parameter.
        if (!std::isfinite(len) || len < 0.0)
            len = 0.0;
        m_breakpoints.append(m_breakpoints[i] + len);
    }
}

// With breakpoints 0, 2, 5 the search runs over 2 and 5: t = 2 gives component 0, t = 3 gives
// component 1, and t = 7 finds nothing and is clamped to component 1. A t outside the breakpoints
// is not clamped itself, so the local parameter then lies outside the component's interval too.
double DnGeImpCompositeCurve3d::globalToLocal(double t, int& index, double& scale) const
{
    const int n = m_components.length();
    // The first breakpoint from 1 on with t <= breakpoint ends the component; they ascend.
    const double* first = m_breakpoints.asArrayPtr() + 1;
    const double* found = std::lower_bound(first, first + n, t);
    index = static_cast<int>(found - first);
    if (index >= n)
        index = n - 1;
    if (index < 0)
        index = 0;
    double local = t;
    globalToLocalOn(t, index, scale, local);
    return local;
}

// Linear map from the breakpoint stretch to the component's own interval. For the stretch 2 to 5
// and an interval 0 to 1 the scale is 1/3, so t = 3 gives local 1/3. The index is not checked.
void DnGeImpCompositeCurve3d::globalToLocalOn(double t, int index, double& scale, double& local) const
{
    const DnGeImpInterval c = componentInterval(index);
    const double span = m_breakpoints[index + 1] - m_breakpoints[index];
    // A component whose length came out as zero maps one to one.
    scale = span != 0.0 && std::isfinite(span) ? (c.upperBound() - c.lowerBound()) / span : 1.0;
    local = c.lowerBound() + (t - m_breakpoints[index]) * scale;
}

double DnGeImpCompositeCurve3d::localToGlobal(double local, int index) const
{
    double scale = 1.0;
    double lo = 0.0;
    // Mapping the start breakpoint yields the component's lower bound together with the scale,
    // which keeps this the exact inverse of `globalToLocalOn`: local 1/3 at scale 1/3 goes back to
    // 2 + 1 = 3.
    globalToLocalOn(m_breakpoints[index], index, scale, lo);
    // The component's own interval has no extent, so every local parameter maps to the start of
    // its stretch, and the division is avoided.
    if (scale == 0.0)
        return m_breakpoints[index];
    return (local - lo) / scale + m_breakpoints[index];
}

// The returned point belongs to `data`, so the caller must not delete it. Null means a bad index
// or a failed allocation; `data` may have been created even then.
DnGeImpPointOnCurve3d* DnGeImpCompositeCurve3d::componentPointOnCurve(DnGeCompCrvEvalData*& data, int index,
                                                                      const DnGeMatrix3d* transform) const
{
    if (index < 0 || index >= m_components.length())
        return nullptr;
    if (data == nullptr) {
        data = new (std::nothrow) DnGeCompCrvEvalData;
        if (data == nullptr)
            return nullptr;
        data->source = this;
    }
    while (data->pointsOnComponents.length() < m_components.length()) {
        if (data->pointsOnComponents.append(nullptr) < 0)
            return nullptr;
    }
    // The reference is taken after the array has grown, since growing may move its storage.
    DnGeImpPointOnCurve3d*& entry = data->pointsOnComponents[index];
    // A cache made before the components changed holds points on the old ones.
    if (entry != nullptr && entry->curve() != m_components[index]) {
        delete entry;
        entry = nullptr;
    }
    if (entry == nullptr) {
        entry = new (this) DnGeImpPointOnCurve3d(m_components[index]);
        if (entry == nullptr)
            return nullptr;
        // Applied only when the point is made; a cached point is returned with the transform it
        // already has.
        if (transform != nullptr)
            entry->transformBy(*transform);
    }
    return entry;
}

void DnGeImpCompositeCurve3d::evaluate(int order, DnGeCurveEvalRecord& record) const
{
    if (m_components.isEmpty())
        return;
    auto* data = dynamic_cast<DnGeCompCrvEvalData*>(record.evaluatorData());
    // Data made by another composite describes other components, so it is treated as absent and
    // replaced in the record below.
    const bool foreign = data != nullptr && data->source != this;
    if (foreign)
        data = nullptr;
    DnGeCompCrvEvalData* made = data;
    int index = 0;
    double scale = 1.0;
    const double local = globalToLocal(record.parameter(), index, scale);
    DnGeImpPointOnCurve3d* pc = componentPointOnCurve(made, index, record.transform());
    // Handed over before the null test, so that newly made data is not lost when the point could
    // not be made.
    if (made != data)
        record.setEvaluatorData(made);
    if (pc == nullptr)
        return;
    made->current = pc;
    made->scale = scale;
    // Setting the parameter is skipped when the point already stands there with its position
    // computed, so repeated calls for higher orders reuse what is cached.
    if (pc->parameter() != local || !pc->record().hasPoint())
        pc->setParameter(local);
    if (!record.hasPoint())
        record.setPoint(pc->point());
    const int top = std::min(order, DnGeCurveEvalRecord::kMaxOrder);
    double factor = 1.0;
    for (int k = 1; k <= top; ++k) {
        // Chain rule for a linear map: the k-th derivative gains scale to the power k. At scale 2
        // the first is doubled and the second multiplied by 4.
        factor *= scale;
        record.setDerivative(k, pc->deriv(k) * factor);
    }
}

// The route without a cache: it asks the component directly and applies the same chain rule as
// `evaluate`. An empty composite answers the origin with no derivatives.
DnGePoint3d DnGeImpCompositeCurve3d::evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const
{
    derivs.setLogicalLength(0);
    if (m_components.isEmpty())
        return DnGePoint3d::kOrigin;
    int index = 0;
    double scale = 1.0;
    const double local = globalToLocal(param, index, scale);
    const DnGePoint3d p = m_components[index]->evalPoint(local, numDerivs, derivs);
    double factor = 1.0;
    for (int k = 0; k < derivs.length() && k < numDerivs; ++k) {
        factor *= scale;
        derivs[k] = derivs[k] * factor;
    }
    // A component may return more vectors than asked for; the surplus is unscaled and is cut off
    // here.
    derivs.setLogicalLength(std::max(0, std::min(derivs.length(), numDerivs)));
    return p;
}

bool DnGeImpCompositeCurve3d::isKindOf(int code, bool useStored) const
{
    if (code == type(useStored))
        return true;
    return DnGeImpCurve3d::isKindOf(code, useStored);
}

int DnGeImpCompositeCurve3d::type(bool useStored) const
{
    if (!useStored)
        return kDnGeCompositeCurveCode;
    // The stored code may be negative; only its magnitude is the type.
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpCompositeCurve3d* DnGeImpCompositeCurve3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpCompositeCurve3d(*this);
}

DnGeImpCompositeCurve3d* DnGeImpCompositeCurve3d::copy() const { return new DnGeImpCompositeCurve3d(*this); }

bool DnGeImpCompositeCurve3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    // Stored codes can agree between different classes, so the fixed class code is checked as well
    // before the cast.
    if (other.type(true) != type(true) || !other.isKindOf(kDnGeCompositeCurveCode, false))
        return false;
    const auto& o = static_cast<const DnGeImpCompositeCurve3d&>(other);
    if (!(m_interval == o.m_interval) || m_components.length() != o.m_components.length())
        return false;
    for (int i = 0; i < m_components.length(); ++i) {
        if (!m_components[i]->isEqualTo(*o.m_components[i], tol))
            return false;
    }
    return true;
}

void DnGeImpCompositeCurve3d::transformBy(const DnGeMatrix3d& matrix)
{
    const int n = m_components.length();
    // The interval's ends keep their places on the components.
    int loIndex = 0, hiIndex = 0;
    double scale = 1.0, loLocal = 0.0, hiLocal = 0.0;
    // Exact comparison is enough, because a full interval was set from these very values. It lets
    // the new interval take the new end breakpoints without rounding through local parameters.
    const bool full =
        n > 0 && m_interval.lowerBound() == m_breakpoints[0] && m_interval.upperBound() == m_breakpoints[n];
    if (n > 0) {
        loLocal = globalToLocal(m_interval.lowerBound(), loIndex, scale);
        hiLocal = globalToLocal(m_interval.upperBound(), hiIndex, scale);
    }
    for (int i = 0; i < n; ++i)
        m_components[i]->transformBy(matrix);
    // A single component keeps its own parameter, so neither breakpoints nor interval are
    // recomputed for it.
    if (n > 1) {
        computeBreakpoints();
        if (full) {
            m_interval.set(m_breakpoints[0], m_breakpoints[n]);
        } else {
            // With breakpoints 0, 2, 5 and the interval 1 to 4, doubling the size gives
            // breakpoints 0, 4, 10 and the interval 2 to 8.
            m_interval.set(localToGlobal(loLocal, loIndex), localToGlobal(hiLocal, hiIndex));
        }
    }
    notifyTransformed(matrix);
}

void* DnGeImpCompositeCurve3d::createExternalObject() const
{
    // The external library takes the public handle; none is made while the library is absent.
    if (getExternalGeomProc(kDnGeCreateExternalCurveSymbol) == nullptr)
        return nullptr;
    DnGeEntity3d* handle = const_cast<DnGeImpCompositeCurve3d*>(this)->wrapper(true);
    return handle != nullptr ? createExternalCurve(*handle) : nullptr;
}

// The extension flags have no effect: the answer is the current interval, trimmed or not.
void DnGeImpCompositeCurve3d::getExtendedInterval(DnGeImpInterval& interval, bool, bool) const
{
    interval = m_interval;
}

void DnGeImpCompositeCurve3d::resetInterval()
{
    const int n = m_components.length();
    if (n > 0)
        m_interval.set(m_breakpoints[0], m_breakpoints[n]);
    notifyDomainChanged();
}

// Trims by changing the interval alone; components and breakpoints stay, and the range is not
// checked against them.
void DnGeImpCompositeCurve3d::setInterval(const DnGeImpInterval& interval, bool notify)
{
    m_interval = interval;
    if (notify)
        notifyDomainChanged();
}

void DnGeImpCompositeCurve3d::reverseParam()
{
    const int n = m_components.length();
    if (n == 0)
        return;
    m_components.reverse();
    // Mirrors each breakpoint about the middle of the range: 0, 2, 5 becomes 5, 3, 0 and, put back
    // in ascending order, 0, 3, 5. The interval 0 to 2 becomes 3 to 5.
    const double sum = m_breakpoints[0] + m_breakpoints[n];
    for (int i = 0; i <= n; ++i)
        m_breakpoints[i] = sum - m_breakpoints[i];
    m_breakpoints.reverse();
    // A sub-range keeps covering the same piece of the curve.
    if (m_interval.isBounded())
        m_interval.set(sum - m_interval.upperBound(), sum - m_interval.lowerBound());
    // Reversing the order alone would leave each component running against the chain, so each one
    // is turned as well.
    for (int i = 0; i < n; ++i)
        m_components[i]->reverseParam();
    notifyModified();
}

bool DnGeImpCompositeCurve3d::isPeriodic(double&, bool) const { return false; }
