#pragma once
// PROJ plumbing shared by the spatial-reference classes: quiet, offline contexts and the rules
// for which coordinate-system texts are accepted. Internal to platform/spatialref.

#include <string>

#include <proj.h>

#include "platform/foundation/XVCode.h"

namespace Velmora::Oravex::Foundation::ProjSupport {

// An owning PROJ context; never shared between threads.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    PJ_CONTEXT* get() const { return mContext; }

private:
    PJ_CONTEXT* mContext;
};

// Owning PJ pointer.
class Object {
public:
    Object() = default;
    explicit Object(PJ* pj) : mPj(pj) {}
    ~Object() { reset(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    Object(Object&& other) noexcept : mPj(other.mPj) { other.mPj = nullptr; }
    Object& operator=(Object&& other) noexcept
    {
        if (this != &other) {
            reset();
            mPj = other.mPj;
            other.mPj = nullptr;
        }
        return *this;
    }
    void reset(PJ* pj = nullptr)
    {
        if (mPj)
            proj_destroy(mPj);
        mPj = pj;
    }
    PJ* get() const { return mPj; }
    explicit operator bool() const { return mPj != nullptr; }

private:
    PJ* mPj = nullptr;
};

// StatusSuccess when the text is an authority code or WKT without file references; otherwise
// the SpatialRef... code that says why it is refused. Reads nothing.
XVCode checkDefinition(PJ_CONTEXT* context, const std::string& text);

// Creates the coordinate reference system named by an accepted text; result code as above, or
// SpatialRefUnknownSystem when PROJ does not know it or it is not a coordinate system.
XVCode createCrs(PJ_CONTEXT* context, const std::string& text, Object& crs);

} // namespace Velmora::Oravex::Foundation::ProjSupport
