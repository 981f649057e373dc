#include "platform/foundation/XVBox.h"

#include <algorithm>

namespace Velmora::Oravex::Foundation {

XVBox::XVBox(const XVVector3T<double>& center, double edgeLength)
{
    const double h = edgeLength * 0.5;
    mMin = {center.x - h, center.y - h, center.z - h};
    mMax = {center.x + h, center.y + h, center.z + h};
}

void XVBox::clear()
{
    mMin = {DBL_MAX, DBL_MAX, DBL_MAX};
    mMax = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
}

bool XVBox::isEmpty() const
{
    // Written with negations so that NaN corners count as empty.
    return !(mMin.x <= mMax.x) || !(mMin.y <= mMax.y) || !(mMin.z <= mMax.z);
}

void XVBox::updateBounds(const XVVector3T<double>& p)
{
    mMin = {std::min(mMin.x, p.x), std::min(mMin.y, p.y), std::min(mMin.z, p.z)};
    mMax = {std::max(mMax.x, p.x), std::max(mMax.y, p.y), std::max(mMax.z, p.z)};
}

void XVBox::updateBounds(const XVBox& other)
{
    if (other.isEmpty())
        return;
    updateBounds(other.mMin);
    updateBounds(other.mMax);
}

XVVector3T<double> XVBox::getCenter() const
{
    if (isEmpty())
        return {};
    return {(mMin.x + mMax.x) * 0.5, (mMin.y + mMax.y) * 0.5, (mMin.z + mMax.z) * 0.5};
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
    mMin -= XVVector3T<double>(d, d, d);
    mMax += XVVector3T<double>(d, d, d);
}

bool XVBox::contains(const XVVector3T<double>& p) const
{
    return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y && p.z >= mMin.z
        && p.z <= mMax.z;
}

bool XVBox::intersectWith(const XVBox& o) const
{
    if (isEmpty() || o.isEmpty())
        return false;
    return mMin.x <= o.mMax.x && o.mMin.x <= mMax.x && mMin.y <= o.mMax.y && o.mMin.y <= mMax.y
        && mMin.z <= o.mMax.z && o.mMin.z <= mMax.z;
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
