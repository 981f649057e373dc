#pragma once
// An axis-aligned box of doubles that starts empty and grows around points. Its value is
// exactly two corners, minimum (x, y, z) then maximum (x, y, z), 48 bytes, because records
// written to files embed it byte for byte. The empty box has minimum +DBL_MAX and maximum
// -DBL_MAX on every axis, so growing it by one point gives the point itself.

#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVVector.h"

#include <cfloat>
#include <type_traits>

namespace Velmora::Oravex::Foundation {

class XVBox {
public:
    XVBox() = default; // empty
    XVBox(const XVVector3T<double>& min, const XVVector3T<double>& max) : mMin(min), mMax(max) {}
    // The cube of the given edge length centred at the point.
    XVBox(const XVVector3T<double>& center, double edgeLength)
    {
        const double h = edgeLength * 0.5;
        mMin = {center.x - h, center.y - h, center.z - h};
        mMax = {center.x + h, center.y + h, center.z + h};
    }

    void clear()
    {
        mMin = {DBL_MAX, DBL_MAX, DBL_MAX};
        mMax = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    }
    // Empty when any axis has minimum above maximum (a single point is not empty); written
    // with negations so that NaN corners count as empty.
    bool isEmpty() const { return !(mMin.x <= mMax.x) || !(mMin.y <= mMax.y) || !(mMin.z <= mMax.z); }

    void updateBounds(const XVVector3T<double>& p)
    {
        if (p.x < mMin.x)
            mMin.x = p.x;
        if (p.y < mMin.y)
            mMin.y = p.y;
        if (p.z < mMin.z)
            mMin.z = p.z;
        if (p.x > mMax.x)
            mMax.x = p.x;
        if (p.y > mMax.y)
            mMax.y = p.y;
        if (p.z > mMax.z)
            mMax.z = p.z;
    }
    void updateBounds(const XVBox& other);

    const XVVector3T<double>& getMin() const { return mMin; }
    const XVVector3T<double>& getMax() const { return mMax; }
    void setMin(const XVVector3T<double>& min) { mMin = min; }
    void setMax(const XVVector3T<double>& max) { mMax = max; }

    // Centre and size of an empty box are zero vectors.
    XVVector3T<double> getCenter() const
    {
        if (isEmpty())
            return {};
        return {(mMin.x + mMax.x) * 0.5, (mMin.y + mMax.y) * 0.5, (mMin.z + mMax.z) * 0.5};
    }
    XVVector3T<double> getSize() const;
    double volume() const;

    // Grows every side outward by the distance (a negative one shrinks); an empty box stays empty.
    void expand(double distance);
    // Closed tests: points on the faces are inside, touching boxes intersect. False for an
    // empty box.
    bool contains(const XVVector3T<double>& p) const
    {
        return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y && p.z >= mMin.z && p.z <= mMax.z;
    }
    bool intersectWith(const XVBox& o) const
    {
        if (isEmpty() || o.isEmpty())
            return false;
        return mMin.x <= o.mMax.x && o.mMin.x <= mMax.x && mMin.y <= o.mMax.y && o.mMin.y <= mMax.y &&
               mMin.z <= o.mMax.z && o.mMin.z <= mMax.z;
    }
    // The axis-aligned box around the eight transformed corners; empty stays empty.
    XVBox getTransformed(const XVTransform& transform) const;

    bool operator==(const XVBox& o) const { return mMin == o.mMin && mMax == o.mMax; }

private:
    XVVector3T<double> mMin{DBL_MAX, DBL_MAX, DBL_MAX};
    XVVector3T<double> mMax{-DBL_MAX, -DBL_MAX, -DBL_MAX};
};

static_assert(sizeof(XVBox) == 48, "XVBox is stored as two corners of three doubles");
static_assert(std::is_trivially_copyable_v<XVBox> && std::is_standard_layout_v<XVBox>);

} // namespace Velmora::Oravex::Foundation
