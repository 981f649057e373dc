/*
 * Builds markups and annotations in memory, lets the writers turn them into schema elements, then
 * formats those to XML and reads the text back with tinyxml2. Checking the parsed text covers
 * element order, omitted attributes and number format together. The tests also cover the refusals:
 * a triangle index that is too large gives false with an error text, and a null target is
 * accepted.
 */
#include "project/MarkupWriters.h"

#include "project/schema/CxvpMeasurementElements.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Velmora::Oravex;
using xmltest::Attributes;

namespace {

// Walks the direct children in document order and keeps repeated names, so the result serves both
// to compare the order and to count list entries.
std::vector<std::string> childNames(const tinyxml2::XMLElement* e)
{
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        names.emplace_back(c->Name());
    return names;
}

// A unit square in the z = 0 plane, cut along the diagonal from corner 0 to corner 2. The
// triangles share those two corners, so four positions and four normals are enough.
Engine::XVMarkup twoTriangleMarkup()
{
    Engine::XVMarkup markup;
    markup.annotation.title = L"Crack";
    // The writer is expected to turn this 7 into style "1", so the value does not pass through
    // unchanged.
    markup.style = 7;
    markup.visible = 0;
    markup.fillColor = {1.0f, 0.5f, 0.0f};
    markup.scanId = Foundation::XVUUID();
    for (const auto& p : {Foundation::XVVector3T<double>{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) {
        markup.mesh.addPosition(p);
        markup.mesh.addNormal({0, 0, 1});
    }
    markup.mesh.addTriangle(0, 1, 2);
    markup.mesh.addTriangle(0, 2, 3);
    return markup;
}

TEST(MarkupWriter, MarkupWritesItsChildrenInOrderWithTheMesh)
{
    const Engine::XVMarkup markup = twoTriangleMarkup();
    auto* measurements = new CxvpMeasurements();
    std::wstring error;
    ASSERT_TRUE(Data::writeMarkup(markup, measurements, error));
    EXPECT_TRUE(error.empty());
    const xmltest::Parsed parsed(xmltest::formatRoot(measurements));
    const tinyxml2::XMLElement* m = parsed.root()->FirstChildElement("XVMarkup");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(xmltest::attributesOf(m),
              (Attributes{{"scanID", markup.scanId.getString()}, {"visible", "0"}, {"style", "1"}}));
    EXPECT_EQ(childNames(m),
              (std::vector<std::string>{"FillColor", "AnnotationInfo", "VertexList", "NormalList", "TriangleMesh"}));
    EXPECT_EQ(xmltest::attributesOf(m->FirstChildElement("FillColor")),
              (Attributes{{"r", "1"}, {"g", "0.5"}, {"b", "0"}}));
    EXPECT_EQ(childNames(m->FirstChildElement("VertexList")).size(), 4u);
    EXPECT_EQ(childNames(m->FirstChildElement("NormalList")).size(), 4u);
    // The last triangle is the one added second, so its corners must be 0, 2 and 3 in that order.
    const tinyxml2::XMLElement* second = m->FirstChildElement("TriangleMesh")->LastChildElement("Triangle");
    EXPECT_EQ(xmltest::attributesOf(second), (Attributes{{"V1", "0"}, {"V2", "2"}, {"V3", "3"}}));
}

TEST(MarkupWriter, TriangleIndicesBeyondThirtyTwoBitsFailWithAReason)
{
    const std::uint64_t largest = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::uint64_t index;
        bool ok;
    };
    // The limit is 2147483647: that index passes and 2147483648 fails. The largest 64-bit value
    // would become -1 if it were cut to 32 bits, so the check has to come before any narrowing.
    const Case cases[] = {{largest, true}, {largest + 1, false}, {std::numeric_limits<std::uint64_t>::max(), false}};
    for (const Case& c : cases) {
        Engine::XVMarkup markup;
        // The mesh has no positions, yet the first case must succeed: an index is tested for its
        // range and not against the number of vertices.
        markup.mesh.addTriangle(0, c.index, 1);
        auto* measurements = new CxvpMeasurements();
        std::wstring error;
        EXPECT_EQ(Data::writeMarkup(markup, measurements, error), c.ok) << c.index;
        EXPECT_EQ(error.empty(), c.ok);
        if (!c.ok) {
            // The error text must contain the refused index in decimal.
            EXPECT_NE(error.find(std::to_wstring(c.index)), std::wstring::npos);
        }
        // This tree is not passed to formatRoot, so the test deletes it itself.
        delete measurements;
    }
}

TEST(AnnotationWriter, LocalScanAnnotationOnlyForAScanAndEmptyListsStayWritten)
{
    Engine::XVAnnotationRecord annotation;
    annotation.description = L"d";
    annotation.source = {0, 0, 2.5};
    auto* info = new CxvpAnnotationInfo();
    Data::writeAnnotationInfo(annotation, info);
    EXPECT_EQ(info->localScanAnnotation, nullptr);
    ASSERT_NE(info->attachments, nullptr);
    ASSERT_NE(info->tags, nullptr);
    {
        const xmltest::Parsed parsed(xmltest::formatRoot(info));
        // The source is (0, 0, 2.5) and just SourceZ appears: zero coordinates are left out, as is
        // the title that was not set.
        EXPECT_EQ(xmltest::attributesOf(parsed.root()),
                  (Attributes{{"ID", annotation.id.getString()}, {"Description", "d"}, {"SourceZ", "2.5"}}));
        EXPECT_EQ(childNames(parsed.root()), (std::vector<std::string>{"AnnotationAttachments", "AnnnotationTags"}));
    }

    // A default-constructed id counts as set here: assigning it is enough to make the
    // LocalScanAnnotation element appear.
    annotation.localScanId = Foundation::XVUUID();
    annotation.localTransform.setTranslation({1, 2, 3});
    annotation.attachmentIds = {Foundation::XVUUID(), Foundation::XVUUID()};
    annotation.tagIds = {Foundation::XVUUID()};
    info = new CxvpAnnotationInfo();
    Data::writeAnnotationInfo(annotation, info);
    const xmltest::Parsed parsed(xmltest::formatRoot(info));
    const tinyxml2::XMLElement* local = parsed.root()->FirstChildElement("LocalScanAnnotation");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(std::string(local->Attribute("ScanId")), annotation.localScanId.getString());
    EXPECT_EQ(xmltest::attributesOf(local->FirstChildElement("tform")->FirstChildElement("T")),
              (Attributes{{"x", "1"}, {"y", "2"}, {"z", "3"}}));
    EXPECT_EQ(childNames(parsed.root()->FirstChildElement("AnnotationAttachments")).size(), 2u);
    EXPECT_EQ(
        std::string(parsed.root()->FirstChildElement("AnnnotationTags")->FirstChildElement("GUID")->Attribute("Value")),
        annotation.tagIds[0].getString());
    // With a null target both writers must simply return. There is nothing to compare, so the test
    // passes by getting past these calls.
    Data::writeAnnotationInfo(annotation, nullptr);
    Data::writeFileReference(L"a", L"b", nullptr);
}

} // namespace
