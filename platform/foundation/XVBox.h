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
    XVBox(const XVVector3T<double>& center, double edgeLength);

    void clear();
    // Empty when any axis has minimum above maximum (a single point is not empty).
    bool isEmpty() const;

    void updateBounds(const XVVector3T<double>& point);
    void updateBounds(const XVBox& other);

    const XVVector3T<double>& getMin() const { return mMin; }
    const XVVector3T<double>& getMax() const { return mMax; }
    void setMin(const XVVector3T<double>& min) { mMin = min; }
    void setMax(const XVVector3T<double>& max) { mMax = max; }

    // Centre and size of an empty box are zero vectors.
    XVVector3T<double> getCenter() const;
    XVVector3T<double> getSize() const;
    double volume() const;

    // Grows every side outward by the distance (a negative one shrinks); an empty box stays empty.
    void expand(double distance);
    // Closed tests: points on the faces are inside, touching boxes intersect. False for an
    // empty box.
    bool contains(const XVVector3T<double>& point) const;
    bool intersectWith(const XVBox& other) const;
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
