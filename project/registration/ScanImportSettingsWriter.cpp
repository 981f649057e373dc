/*
 * Translates the import settings of a scan into their document elements. writeScanImportSettings
 * fills the text layout and the filters, then hands the advanced block to
 * writeAdvancedImportSettings. The two helpers map the record's numbering of noise levels and axes
 * to the element's own.
 */
#include "project/registration/ScanImportSettingsWriter.h"

#include "project/schema/CxvpScanImportElements.h"

namespace Velmora::Oravex::Data {

namespace {

// The record counts levels from 0 (minimal); the element from 1, keeping 0 for "no filter".
std::int32_t noiseLevelOf(std::int32_t recordLevel)
{
    // Level 0 and any unknown level both end in the default branch and are written as Minimal.
    switch (recordLevel) {
        case 1:
            return CxvpNoiseFilter::Medium;
        case 2:
            return CxvpNoiseFilter::Aggressive;
        default:
            return CxvpNoiseFilter::Minimal;
    }
}

// The record's axes 0..5 are the element's 1..6; anything else reads as X.
std::int32_t upDirectionOf(std::int32_t upAxis)
{
    // The range is checked before 1 is added, so the sum cannot overflow; axis 5 becomes 6, while
    // -1 and 6 fall back to X.
    if (upAxis < 0 || upAxis > 5)
        return CxvpScanImportAdvancedSettings::X;
    return upAxis + 1;
}

} // namespace

void writeScanImportSettings(const ScanImportSettings& settings, CxvpScanImportSettings* element)
{
    if (element == nullptr)
        return;
    CxvpScanImportTextSettings* text = element->adoptIntoSlot(element->textSettings, new CxvpScanImportTextSettings());
    text->unitScale = settings.textProperties.scale;
    text->skipLines = settings.textProperties.skipLines;
    text->separator = settings.textProperties.separators;
    for (const std::int32_t kind : settings.textProperties.columns)
        text->addTextImportColumn()->index = kind;

    CxvpScanImportFilterSettings* filters = element->createScanImportFilterSettings();
    // A filter that is off gets no element, so its stored level does not reach the document.
    if (settings.noiseFilterOn != 0)
        filters->createNoiseFilter()->level = noiseLevelOf(settings.noiseFilterLevel);
    if (settings.rangeClipOn != 0) {
        CxvpRangeClip* range = filters->createRangeClip();
        range->min = settings.minRange;
        range->max = settings.maxRange;
    }
    // Intensity limits have no on/off flag here, so this clip is written on every call, unlike the
    // two filters above.
    CxvpIntensityClip* intensity = filters->createIntensityClip();
    intensity->min = static_cast<double>(settings.minIntensity);
    intensity->max = static_cast<double>(settings.maxIntensity);

    writeAdvancedImportSettings(settings.advanced, element->createScanImportAdvancedSettings());
}

void writeAdvancedImportSettings(const AdvancedImportSettings& advanced, CxvpScanImportAdvancedSettings* element)
{
    if (element == nullptr)
        return;
    element->density = advanced.density;
    element->upDirection = upDirectionOf(advanced.upAxis);
    element->originalCS = advanced.sourceCoordinateSystem;
    element->targetCS = advanced.targetCoordinateSystem;
}

} // namespace Velmora::Oravex::Data
