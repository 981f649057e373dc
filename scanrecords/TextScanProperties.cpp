/*
 * Answers which attribute groups the column list of a text scan can supply. Each query hands its
 * three kind codes to one shared helper, which searches the whole list for every code, so the
 * order of columns, repeats and ignored columns make no difference. The special members of the
 * record are defaulted here and work member by member.
 */
#include "scanrecords/TextScanProperties.h"

#include <algorithm>
#include <initializer_list>

namespace Velmora::Oravex::ImportExport {

TextScanProperties::TextScanProperties() = default;
TextScanProperties::TextScanProperties(const TextScanProperties&) = default;
TextScanProperties::TextScanProperties(TextScanProperties&&) noexcept = default;
TextScanProperties& TextScanProperties::operator=(const TextScanProperties&) = default;
TextScanProperties& TextScanProperties::operator=(TextScanProperties&&) noexcept = default;
TextScanProperties::~TextScanProperties() = default;

namespace {

bool hasAllKinds(const TextScanProperties& properties, std::initializer_list<std::int32_t> kinds)
{
    const auto& columns = properties.columns;
    // For X, Y and Z, columns {0, 1, 3} fail because 2 is missing, while {2, 11, 0, 1} pass. An
    // empty list fails every group.
    return std::all_of(kinds.begin(), kinds.end(), [&](std::int32_t kind) {
        return std::find(columns.begin(), columns.end(), kind) != columns.end();
    });
}

} // namespace

bool hasPositionColumns(const TextScanProperties& properties)
{
    return hasAllKinds(properties, {TextColumnX, TextColumnY, TextColumnZ});
}

bool hasColorColumns(const TextScanProperties& properties)
{
    return hasAllKinds(properties, {TextColumnRed, TextColumnGreen, TextColumnBlue});
}

bool hasNormalColumns(const TextScanProperties& properties)
{
    return hasAllKinds(properties, {TextColumnNormalX, TextColumnNormalY, TextColumnNormalZ});
}

} // namespace Velmora::Oravex::ImportExport
