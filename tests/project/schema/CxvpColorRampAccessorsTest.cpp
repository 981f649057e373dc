/*
 * Checks that the index-addressed tables for colour stops and labels agree with the slots of a
 * ramp. The tests read names and values by index, fill a few slots through the container creators,
 * and read the same indices back along with untouched neighbours. A last step writes a ramp to XML
 * to tie a slot's name to its element.
 */
#include "project/schema/CxvpColorRampAccessors.h"
#include "project/schema/CxvpSceneElements.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(CxvpColorRamp, SlotNamesCarryTheirIndexAfterTheZero)
{
    // The index follows a fixed zero and is not padded to a width, so 1 gives color_01 but 10
    // gives color_010.
    const std::pair<std::size_t, const wchar_t*> stops[] = {
        {0, L"color_00"}, {1, L"color_01"}, {10, L"color_010"}, {49, L"color_049"}};
    for (const auto& [k, name] : stops)
        EXPECT_EQ(colorStopNames()[k], name);
    EXPECT_EQ(colorLabelNames()[10], L"label_010");
    EXPECT_EQ(colorLabelNames()[49], L"label_049");
}

TEST(CxvpColorRamp, AccessorKReadsSlotKAndEmptySlotsReadAsZero)
{
    CxvpActiveColorRamp ramp;
    // Neither a ramp without a stops child nor a null ramp may be dereferenced; both read as zero.
    EXPECT_FALSE(colorStopAccessors()[7](&ramp).solid);
    EXPECT_EQ(colorLabelAccessors()[7](nullptr), 0.0);

    auto* stops = ramp.adoptIntoSlot(ramp.colorStops, new CxvpColorRampStops());
    auto* labels = ramp.adoptIntoSlot(ramp.labels, new CxvpColorRampLabels());
    CxvpColorRampStop* stop = stops->createStop(7);
    ASSERT_NE(stop, nullptr);
    stop->r = 255;
    stop->g = 128;
    stop->solid = 1;
    stop->t = 0.25;
    labels->createLabel(49)->value = 12.5;
    // Index 49 was accepted above; 50 lies past the end and yields null instead of a new child.
    EXPECT_EQ(stops->createStop(50), nullptr);
    EXPECT_EQ(labels->createLabel(50), nullptr);

    const Velmora::Oravex::Engine::ColorRampIndexNode node = colorStopAccessors()[7](&ramp);
    EXPECT_EQ(node.r, 255.0f);
    EXPECT_EQ(node.g, 128.0f);
    EXPECT_EQ(node.b, 0.0f);
    EXPECT_TRUE(node.solid);
    EXPECT_EQ(node.t, 0.25f);
    EXPECT_EQ(colorStopAccessors()[6](&ramp).r, 0.0f);
    EXPECT_EQ(colorLabelAccessors()[49](&ramp), 12.5);
    EXPECT_EQ(colorLabelAccessors()[48](&ramp), 0.0);

    // The slots are written under their names.
    auto* root = new CxvpActiveColorRamp();
    root->adoptIntoSlot(root->colorStops, new CxvpColorRampStops())->createStop(3)->b = 9;
    const xmltest::Parsed parsed(xmltest::formatRoot(root));
    const tinyxml2::XMLElement* written = parsed.root()->FirstChildElement("ColorStops")->FirstChildElement("color_03");
    ASSERT_NE(written, nullptr);
    EXPECT_STREQ(written->Attribute("b"), "9");
}

} // namespace
