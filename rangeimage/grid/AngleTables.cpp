/*
 * Samples the model's column azimuths, its row elevations and the 256 offset bytes into three sine
 * and cosine tables, which RangeGrid::cellPoint combines by the angle-sum formulas.
 */
#include "rangeimage/grid/AngleTables.h"

#include <cmath>

namespace Velmora::Oravex::Data {

namespace {

// Start 1.0 with increment -0.1 gives entries for 0.9, 0.8 and so on; with increment 0.1 they are
// for 1.0, 1.1.
void fillTable(std::vector<AngleEntry>& table, std::uint64_t count, double start, double increment)
{
    table.clear();
    table.reserve(count);
    // Repeated addition, as the tables have always been built.
    double angle = increment <= 0.0 ? start + increment : start;
    for (std::uint64_t i = 0; i < count; ++i) {
        table.push_back({std::sin(angle), std::cos(angle)});
        angle += increment;
    }
}

} // namespace

void buildAngleTables(const Foundation::XVSphericalModel& model, double angleUnit,
                      std::vector<AngleEntry>& columnAngles, std::vector<AngleEntry>& rowAngles,
                      std::vector<AngleEntry>& offsetAngles)
{
    double azimuthStart = 0.0, azimuthIncrement = 0.0, elevationStart = 0.0, elevationIncrement = 0.0;
    model.getAngleInformation(azimuthStart, azimuthIncrement, elevationStart, elevationIncrement);
    fillTable(columnAngles, model.getColumnCount(), azimuthStart, azimuthIncrement);
    fillTable(rowAngles, model.getRowCount(), elevationStart, elevationIncrement);
    offsetAngles.clear();
    offsetAngles.reserve(256);
    // Offsets are stored as one byte, so 256 entries cover every value and a lookup needs no range
    // check.
    for (int i = 0; i < 256; ++i)
        offsetAngles.push_back({std::sin(i * angleUnit), std::cos(i * angleUnit)});
}

} // namespace Velmora::Oravex::Data
