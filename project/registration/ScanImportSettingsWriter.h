#pragma once
// Writes the settings a shot's scan was imported with into its "ScanImportSettings"
// element: text layout, the filters that were on, and the advanced block. The shot writer
// creates the element and calls writeScanImportSettings once.

#include "platform/data/ScanImportSettings.h"

class CxvpScanImportSettings;
class CxvpScanImportAdvancedSettings;

namespace Velmora::Oravex::Data {

// Nothing for a null element.
void writeScanImportSettings(const ScanImportSettings& settings, CxvpScanImportSettings* element);
void writeAdvancedImportSettings(const AdvancedImportSettings& advanced, CxvpScanImportAdvancedSettings* element);

} // namespace Velmora::Oravex::Data
