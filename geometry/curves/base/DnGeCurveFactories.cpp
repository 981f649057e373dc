/*
 * Holds one atomic function pointer per late-bound operation and forwards the generic curve
 * bodies' calls through it. A wrapper loads its slot and calls what it finds, or answers null or
 * false when the slot is empty. Setters swap a slot and hand back the old pointer. Both paths
 * first pass through a one-time registration, which fills the slots by calling these same setters,
 * so a per-thread counter lets those nested calls through.
 */
#include "geometry/curves/base/DnGeCurveFactories.h"

#include <atomic>
#include <mutex>

namespace {

// The slots and the once flag are constant-initialised, so they are already valid if another
// translation unit's static initialiser calls in here.
std::atomic<DnGeCurveFactories::MakeOffsetCurveFn> gMakeOffsetCurve{nullptr};
std::atomic<DnGeCurveFactories::MakeEllipArcFn> gMakeEllipArc{nullptr};
std::atomic<DnGeCurveFactories::MakeCompositeCurveFn> gMakeCompositeCurve{nullptr};
std::atomic<DnGeCurveFactories::CompositeLocalToGlobalFn> gCompositeLocalToGlobal{nullptr};
std::atomic<DnGeCurveFactories::OffsetInvalidRangesFn> gOffsetInvalidRanges{nullptr};

std::once_flag gRegistered;

// Registration functions call the setters themselves; a setter called from outside first
// makes sure registration has run.
thread_local int gRegistering = 0;

// Other threads arriving during registration see their own counter at 0 and wait in call_once
// until the slots are filled.
void ensureRegistered()
{
    // A setter called by registration arrives here with the counter at 1; entering call_once again
    // on the same flag from inside its own callable would deadlock.
    if (gRegistering > 0)
        return;
    std::call_once(gRegistered, [] {
        ++gRegistering;
        registerCurveClasses();
        --gRegistering;
    });
}

// The swap is a single atomic step, so two concurrent setters cannot both receive the same
// predecessor.
template <class Fn>
Fn exchange(std::atomic<Fn>& slot, Fn fn)
{
    ensureRegistered();
    return slot.exchange(fn, std::memory_order_acq_rel);
}

// Registration runs on first use rather than from static initialisers, whose order across
// translation units (and whose presence in a static link) is not guaranteed.
template <class Fn>
Fn lookUp(const std::atomic<Fn>& slot)
{
    ensureRegistered();
    return slot.load(std::memory_order_acquire);
}

} // namespace

// Registration first, so that a stand-in set before the first look-up is not overwritten by
// the registration that look-up would run.
DnGeCurveFactories::MakeOffsetCurveFn DnGeCurveFactories::setMakeOffsetCurve(MakeOffsetCurveFn fn)
{
    return exchange(gMakeOffsetCurve, fn);
}
DnGeCurveFactories::MakeEllipArcFn DnGeCurveFactories::setMakeEllipArc(MakeEllipArcFn fn)
{
    return exchange(gMakeEllipArc, fn);
}
DnGeCurveFactories::MakeCompositeCurveFn DnGeCurveFactories::setMakeCompositeCurve(MakeCompositeCurveFn fn)
{
    return exchange(gMakeCompositeCurve, fn);
}
DnGeCurveFactories::CompositeLocalToGlobalFn DnGeCurveFactories::setCompositeLocalToGlobal(CompositeLocalToGlobalFn fn)
{
    return exchange(gCompositeLocalToGlobal, fn);
}
DnGeCurveFactories::OffsetInvalidRangesFn DnGeCurveFactories::setOffsetInvalidRanges(OffsetInvalidRangesFn fn)
{
    return exchange(gOffsetInvalidRanges, fn);
}

DnGeImpCurve3d* DnGeCurveFactories::makeOffsetCurve(const DnGeImpObject* owner, DnGeImpCurve3d& base,
                                                    const DnGeVector3d& normal, double distance, bool keepBase)
{
    // The slot is read once into a local, so the null test and the call use the same pointer even
    // if a setter swaps it in between.
    const MakeOffsetCurveFn fn = lookUp(gMakeOffsetCurve);
    return fn != nullptr ? fn(owner, base, normal, distance, keepBase) : nullptr;
}

DnGeImpCurve3d* DnGeCurveFactories::makeEllipArc(const DnGeImpObject* owner, const DnGePoint3d& center,
                                                 const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
                                                 double majorRadius, double minorRadius, double startAngle,
                                                 double endAngle)
{
    const MakeEllipArcFn fn = lookUp(gMakeEllipArc);
    return fn != nullptr ? fn(owner, center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle)
                         : nullptr;
}

DnGeImpCurve3d* DnGeCurveFactories::makeCompositeCurve(const DnGeImpObject* owner,
                                                       const DnGeArray<DnGeImpCurve3d*>& curves, bool explode)
{
    const MakeCompositeCurveFn fn = lookUp(gMakeCompositeCurve);
    // On null, closeOffsetGap still owns both pieces: it deletes the arc and returns the open
    // offset.
    return fn != nullptr ? fn(owner, curves, explode) : nullptr;
}

bool DnGeCurveFactories::compositeLocalToGlobal(const DnGeImpCurve3d& composite, double local, int index,
                                                double& global)
{
    const CompositeLocalToGlobalFn fn = lookUp(gCompositeLocalToGlobal);
    // With an empty slot global keeps the caller's value; closeOffsetGap relies on this by
    // presetting g0 to 0 and g1 to the arc's angle.
    return fn != nullptr && fn(composite, local, index, global);
}

bool DnGeCurveFactories::offsetInvalidRanges(const DnGeImpCurve3d& offsetCurve, DnGeArray<double>& starts,
                                             DnGeArray<double>& ends, int capacity)
{
    const OffsetInvalidRangesFn fn = lookUp(gOffsetInvalidRanges);
    return fn != nullptr && fn(offsetCurve, starts, ends, capacity);
}
