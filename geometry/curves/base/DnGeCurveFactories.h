#pragma once
// Late-bound constructors of the curve classes that the generic curve bodies create (offset
// curves, elliptical arcs, composite curves) or ask about (an offset curve's backward-running
// ranges, a composite's parameter mapping). The curve base cannot name those classes, so each
// class registers its functions here from its own translation unit, and
// `registerCurveClasses` (called once, on the first look-up) names every class's registration
// function, which makes the linker keep those classes also in a static link.
//
// While a function is not registered its wrapper answers null (or, for the queries, leaves
// the outputs as they were and answers false), and the generic body treats that as "could
// not construct". Registration and look-up are safe from any thread.

#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGeImpCurve3d;
class DnGeImpObject;

class DnGeCurveFactories {
public:
    // A new offset curve of base at distance along the plane normal (keepBase: an offset of an
    // offset keeps its immediate base instead of resolving the chain), allocated with the
    // owner's tag (plainly when owner is null). It links itself to its base.
    using MakeOffsetCurveFn = DnGeImpCurve3d* (*)(const DnGeImpObject* owner, DnGeImpCurve3d& base,
                                                  const DnGeVector3d& normal, double distance, bool keepBase);
    // A new elliptical arc from its centre, unit axes, radii and angle range.
    using MakeEllipArcFn = DnGeImpCurve3d* (*)(const DnGeImpObject* owner, const DnGePoint3d& center,
                                               const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
                                               double majorRadius, double minorRadius, double startAngle,
                                               double endAngle);
    // A new composite of the curves in order (explode: components that are composites
    // themselves are taken apart). The composite's links hold the components.
    using MakeCompositeCurveFn = DnGeImpCurve3d* (*)(const DnGeImpObject* owner,
                                                     const DnGeArray<DnGeImpCurve3d*>& curves, bool explode);
    // The composite's parameter of a local parameter on component index; false when the curve
    // is no composite or the index is out of range.
    using CompositeLocalToGlobalFn = bool (*)(const DnGeImpCurve3d& composite, double local, int index, double& global);
    // The parameter ranges [starts[i], ends[i]] where the offset curve runs backwards, at most
    // capacity of them; false when the curve is no offset curve.
    using OffsetInvalidRangesFn = bool (*)(const DnGeImpCurve3d& offsetCurve, DnGeArray<double>& starts,
                                           DnGeArray<double>& ends, int capacity);

    // Each setter answers the function it replaces (null when none), so that a caller that
    // stands in for a class for a while can put the real one back.
    static MakeOffsetCurveFn setMakeOffsetCurve(MakeOffsetCurveFn fn);
    static MakeEllipArcFn setMakeEllipArc(MakeEllipArcFn fn);
    static MakeCompositeCurveFn setMakeCompositeCurve(MakeCompositeCurveFn fn);
    static CompositeLocalToGlobalFn setCompositeLocalToGlobal(CompositeLocalToGlobalFn fn);
    static OffsetInvalidRangesFn setOffsetInvalidRanges(OffsetInvalidRangesFn fn);

    static DnGeImpCurve3d* makeOffsetCurve(const DnGeImpObject* owner, DnGeImpCurve3d& base, const DnGeVector3d& normal,
                                           double distance, bool keepBase);
    static DnGeImpCurve3d* makeEllipArc(const DnGeImpObject* owner, const DnGePoint3d& center,
                                        const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
                                        double majorRadius, double minorRadius, double startAngle, double endAngle);
    static DnGeImpCurve3d* makeCompositeCurve(const DnGeImpObject* owner, const DnGeArray<DnGeImpCurve3d*>& curves,
                                              bool explode);
    static bool compositeLocalToGlobal(const DnGeImpCurve3d& composite, double local, int index, double& global);
    static bool offsetInvalidRanges(const DnGeImpCurve3d& offsetCurve, DnGeArray<double>& starts,
                                    DnGeArray<double>& ends, int capacity);
};

// Calls the registration function of every curve class that registers factories; defined in
// DnGeCurveClassRegistration.cpp, one line per class. Runs once, on the first look-up; a
// second call does nothing harmful (registration only stores pointers).
void registerCurveClasses();
