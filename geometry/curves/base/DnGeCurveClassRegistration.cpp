// The one place that names the factory registration of each curve class built on the curve
// base. Naming the function here keeps the class in a static link, so the generic bodies can
// construct it without including its header. A class adds one declaration and one call.

#include "geometry/curves/base/DnGeCurveFactories.h"

void registerCompositeCurveFactories();
void registerEllipArcFactories();
void registerOffsetCurveFactories();

void registerCurveClasses()
{
    registerCompositeCurveFactories();
    registerEllipArcFactories();
    registerOffsetCurveFactories();
}
