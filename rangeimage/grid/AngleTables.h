#pragma once
// Sine and cosine tables that decode grid cells without trigonometry per cell: one entry per
// column (reference azimuth), per row (reference elevation) and per offset byte. Built once
// per grid load.

#include <vector>

#include "platform/engine/panorama/PanoRangeImage.h"
#include "platform/foundation/XVSphericalModel.h"

namespace Velmora::Oravex::Data {

using AngleEntry = Engine::PanoAngleEntry;

// A column's reference angle is the azimuth start, plus one increment when the increment is
// 0 or negative (the cell's lower edge), then one increment more per column; rows likewise.
void buildAngleTables(const Foundation::XVSphericalModel& model, double angleUnit,
                      std::vector<AngleEntry>& columnAngles, std::vector<AngleEntry>& rowAngles,
                      std::vector<AngleEntry>& offsetAngles);

} // namespace Velmora::Oravex::Data
