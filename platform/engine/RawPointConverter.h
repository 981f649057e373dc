#pragma once
// Conversion between scan coordinates and the raw offsets stored in leaf records: a raw
// point is the position relative to the minimum corner of its leaf's cube.

#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::Engine {

class RawPointConverter {
public:
    RawPointConverter() = delete;

    static Foundation::XVVector3T<double> scanCoordToRawPoint(const Foundation::XVVector3T<double>& cubeMin,
                                                              const Foundation::XVVector3T<double>& position)
    {
        return position - cubeMin;
    }
    static Foundation::XVVector3T<double> rawPointToScanCoord(const Foundation::XVVector3T<double>& cubeMin,
                                                              const Foundation::XVVector3T<double>& raw)
    {
        return cubeMin + raw;
    }
};

} // namespace Velmora::Oravex::Engine
