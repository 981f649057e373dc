/*
 * Box arithmetic that keeps the empty state intact: each operation tests isEmpty() itself or, like
 * volume(), through getSize().
 */
#include "platform/foundation/XVBox.h"

#include <algorithm>

namespace Velmora::Oravex::Foundation {

void XVBox::updateBounds(const XVBox& other)
{
    // Taken as a point, an empty box's minimum of +DBL_MAX would drag mMax out to it.
    if (other.isEmpty())
        return;
    updateBounds(other.mMin);
    updateBounds(other.mMax);
}

XVVector3T<double> XVBox::getSize() const
{
    if (isEmpty())
        return {};
    return mMax - mMin;
}

double XVBox::volume() const
{
    const XVVector3T<double> s = getSize();
    return s.x * s.y * s.z;
}

void XVBox::expand(double d)
{
    if (isEmpty())
        return;
    // Shrinking by more than half an edge empties the box: [0, 2] with d = -2 becomes [2, 0].
    mMin -= XVVector3T<double>(d, d, d);
    mMax += XVVector3T<double>(d, d, d);
}

XVBox XVBox::getTransformed(const XVTransform& transform) const
{
    XVBox out;
    if (isEmpty())
        return out;
    for (int corner = 0; corner < 8; ++corner) {
        const XVVector3T<double> p{(corner & 1) ? mMax.x : mMin.x, (corner & 2) ? mMax.y : mMin.y,
                                   (corner & 4) ? mMax.z : mMin.z};
        out.updateBounds(transform * p);
    }
    return out;
}

} // namespace Velmora::Oravex::Foundation
