/*
 * Defines the special members of the scan record out of line, all defaulted, so copies and moves
 * go member by member, the removal flag included.
 */
#include "scanrecords/ScanImportData.h"

namespace Velmora::Oravex::ImportExport {

ScanImportData::ScanImportData() = default;
ScanImportData::ScanImportData(const ScanImportData&) = default;
ScanImportData::ScanImportData(ScanImportData&&) noexcept = default;
ScanImportData& ScanImportData::operator=(const ScanImportData&) = default;
ScanImportData& ScanImportData::operator=(ScanImportData&&) noexcept = default;
ScanImportData::~ScanImportData() = default;

} // namespace Velmora::Oravex::ImportExport
