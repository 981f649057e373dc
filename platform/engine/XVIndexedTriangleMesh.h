#pragma once
// A triangle mesh as positions, per-vertex normals and triangles of three indices into the
// positions. A markup owns one; the host fills it through the add operations and the
// markup writer reads it back. Indices are not checked against the positions here.

#include "platform/foundation/XVVector.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Velmora::Oravex::Engine {

struct XVIndexedTriangle {
    std::array<std::uint64_t, 3> v{};
};

class XVIndexedTriangleMesh {
public:
    const std::vector<Foundation::XVVector3T<double>>& positions() const { return mPositions; }
    const std::vector<Foundation::XVVector3T<double>>& normals() const { return mNormals; }
    const std::vector<XVIndexedTriangle>& triangles() const { return mTriangles; }

    void addPosition(const Foundation::XVVector3T<double>& p) { mPositions.push_back(p); }
    void addNormal(const Foundation::XVVector3T<double>& n) { mNormals.push_back(n); }
    void addTriangle(std::uint64_t a, std::uint64_t b, std::uint64_t c) { mTriangles.push_back({{a, b, c}}); }
    void clear()
    {
        mPositions.clear();
        mNormals.clear();
        mTriangles.clear();
    }

private:
    std::vector<Foundation::XVVector3T<double>> mPositions;
    std::vector<Foundation::XVVector3T<double>> mNormals;
    std::vector<XVIndexedTriangle> mTriangles;
};

} // namespace Velmora::Oravex::Engine
