/*
 * Checks how ScanImportSettings become XML. Each test fills the settings, has WrittenSettings
 * write them under a root element, format the tree and parse the text again, and then looks up
 * elements by tag. The expectations therefore cover the finished text, including which attributes
 * and elements are left out. Settings a test does not touch keep their defaults, and some checks
 * depend on those.
 */
#include "RegistrationTestSupport.h"

#include "project/registration/ScanImportSettingsWriter.h"
#include "project/schema/CxvpScanImportElements.h"

#include <gtest/gtest.h>

namespace {

using namespace registration_test;

// The settings written under a bare root and read back.
struct WrittenSettings {
    explicit WrittenSettings(const Data::ScanImportSettings& settings)
    {
        auto* element = new CxvpScanImportSettings();
        Data::writeScanImportSettings(settings, element);
        auto* root = new CxmlElement(L"Root");
        root->addChild(element);
        parsed = std::make_unique<xmltest::Parsed>(xmltest::formatRoot(root));
    }
    // Looks at the settings element itself, then at each of its three blocks and that block's
    // direct children. Returns null when nothing matches; deeper elements are not searched, and a
    // tag present in two blocks is found in the earlier one.
    const tinyxml2::XMLElement* find(const char* tag) const
    {
        const auto* settings = parsed->root()->FirstChildElement("ScanImportSettings");
        if (settings == nullptr)
            return nullptr;
        if (std::string(tag) == "ScanImportSettings")
            return settings;
        for (const char* parent :
             {"ScanImportTextSettings", "ScanImportFilterSettings", "ScanImportAdvancedSettings"}) {
            const auto* p = settings->FirstChildElement(parent);
            // The block itself is compared before its children, so asking for
            // "ScanImportFilterSettings" returns the block and "IntensityClip" an element inside
            // it.
            if (p != nullptr && std::string(parent) == tag)
                return p;
            if (p != nullptr && p->FirstChildElement(tag) != nullptr)
                return p->FirstChildElement(tag);
        }
        return nullptr;
    }
    // Kept as a member because the pointers find() returns lead into this parsed document and end
    // with it.
    std::unique_ptr<xmltest::Parsed> parsed;
};

TEST(ScanImportSettingsWriter, TextLayoutColumnsAndAdvancedBlockAreCopied)
{
    Data::ScanImportSettings settings;
    settings.textProperties.scale = 0.001;
    settings.textProperties.skipLines = 3;
    settings.textProperties.separators = L";";
    settings.textProperties.columns = {0, 1, 2, 3};
    // Larger than 2147483647, the highest signed 32-bit value, so a signed conversion on the way
    // to the text would show up as a wrong number.
    settings.advanced.density = 3000000000u;
    settings.advanced.upAxis = 4;
    settings.advanced.sourceCoordinateSystem = L"EPSG:4326";
    settings.advanced.targetCoordinateSystem = L"EPSG:25832";
    // 0.5 and 0.75 are exact in binary, so float rounding cannot add digits to the expected texts.
    settings.minIntensity = 0.5f;
    settings.maxIntensity = 0.75f;
    const WrittenSettings written(settings);
    EXPECT_EQ(attributesOf(written.find("ScanImportTextSettings")),
              (Attributes{{"unitScale", "0.001"}, {"skipLines", "3"}, {"separator", ";"}}));
    // Columns are child elements rather than attributes, one for each entry and in the order of
    // the vector.
    const auto columns = children(written.find("ScanImportTextSettings"), "TextImportColumn");
    ASSERT_EQ(columns.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(attributesOf(columns[i]), (Attributes{{"index", std::to_string(i)}}));
    EXPECT_EQ(attributesOf(written.find("IntensityClip")), (Attributes{{"min", "0.5"}, {"max", "0.75"}}));
    EXPECT_EQ(attributesOf(written.find("ScanImportAdvancedSettings")), (Attributes{{"density", "3000000000"},
                                                                                    {"upDirection", "NEG_Y"},
                                                                                    {"originalCS", "EPSG:4326"},
                                                                                    {"targetCS", "EPSG:25832"}}));
}

TEST(ScanImportSettingsWriter, FiltersThatAreOffAreLeftOutButTheIntensityClipStays)
{
    Data::ScanImportSettings settings;
    // Both filters are switched off explicitly. The intensity clip has no switch here; its
    // presence depends on its two limits.
    settings.noiseFilterOn = 0;
    settings.rangeClipOn = 0;
    const WrittenSettings written(settings);
    EXPECT_EQ(childTags(written.find("ScanImportFilterSettings")), (std::vector<std::string>{"IntensityClip"}));

    // With the intensity clip at 0 and 0 as well, the filter element stays, self-closing.
    settings.maxIntensity = 0.0f;
    // The same settings are written a second time with both filters still off, so the only change
    // is the upper intensity limit.
    const WrittenSettings empty(settings);
    // Must hold before the next line dereferences the result; it also tells an empty filter
    // element from a missing one.
    ASSERT_NE(empty.find("ScanImportFilterSettings"), nullptr);
    EXPECT_EQ(empty.find("ScanImportFilterSettings")->FirstChildElement(), nullptr);
}

TEST(ScanImportSettingsWriter, NoiseLevelsAndUpAxesMapOneUpWithOutOfRangeValuesToTheFirst)
{
    // Values past the end are not clamped to the nearest name: level 3 gives MINIMAL, not
    // AGGRESSIVE, just as -1 does.
    const std::pair<std::int32_t, const char*> levels[] = {
        {0, "MINIMAL"}, {1, "MEDIUM"}, {2, "AGGRESSIVE"}, {3, "MINIMAL"}, {-1, "MINIMAL"}};
    for (const auto& [level, name] : levels) {
        Data::ScanImportSettings settings;
        settings.noiseFilterLevel = level;
        const WrittenSettings written(settings);
        // Needs the noise filter to be on by default, since an element that was left out would
        // make find() return null here.
        EXPECT_STREQ(written.find("NoiseFilter")->Attribute("level"), name) << level;
    }
    // The three positive axes come first, then the negative ones, so 4 gives NEG_Y. 6, 7 and -1
    // lie outside and fall back to X.
    const std::pair<std::int32_t, const char*> axes[] = {{0, "X"},     {1, "Y"}, {2, "Z"}, {3, "NEG_X"}, {4, "NEG_Y"},
                                                         {5, "NEG_Z"}, {6, "X"}, {7, "X"}, {-1, "X"}};
    for (const auto& [axis, name] : axes) {
        Data::ScanImportSettings settings;
        settings.advanced.upAxis = axis;
        const WrittenSettings written(settings);
        EXPECT_STREQ(written.find("ScanImportAdvancedSettings")->Attribute("upDirection"), name) << axis;
    }
}

TEST(ScanImportSettingsWriter, NullElementsAreIgnored)
{
    Data::writeScanImportSettings(Data::ScanImportSettings(), nullptr);
    Data::writeAdvancedImportSettings(Data::AdvancedImportSettings(), nullptr);
    // The check is that both calls above return at all; there is no output to compare.
    SUCCEED();
}

} // namespace
