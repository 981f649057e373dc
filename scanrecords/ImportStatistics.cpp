/*
 * Defines the record's copying, moving and destruction once, all defaulted member by member, so
 * code that includes the header calls these instead of generating its own.
 */
#include "scanrecords/ImportStatistics.h"

namespace Velmora::Oravex::ImportExport {

ImportStatistics::ImportStatistics() = default;
ImportStatistics::ImportStatistics(const ImportStatistics&) = default;
ImportStatistics::ImportStatistics(ImportStatistics&&) noexcept = default;
ImportStatistics& ImportStatistics::operator=(const ImportStatistics&) = default;
ImportStatistics& ImportStatistics::operator=(ImportStatistics&&) noexcept = default;
ImportStatistics::~ImportStatistics() = default;

} // namespace Velmora::Oravex::ImportExport
