/*
 * Checks the XML of measurement elements, where the rule for leaving things out differs from
 * element to element. Markups and their vertex, normal and triangle containers are written even
 * when empty, annotation info adds optional attributes once they are set, and a local scan
 * annotation needs an id or a real pose. Trees are built through creators or by adopting a new
 * child into a slot, then formatted and read back by element name.
 */
#include "project/schema/CxvpMeasurementElements.h"
#include "project/schema/CxvpNavigatorElements.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using xmltest::Attributes;
using xmltest::Written;

std::vector<std::string> childNames(const tinyxml2::XMLElement* e)
{
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        names.emplace_back(c->Name());
    return names;
}

TEST(CxvpMarkup, EmptyListsAreWrittenSelfClosingAndAllMarkupAttributesAlways)
{
    auto* measurements = new CxvpMeasurements();
    CxvpXVMarkup* markup = measurements->addXVMarkup();
    // The five children get no data; each must still appear, in the order in which it is created
    // here.
    markup->createFillColor();
    markup->adoptIntoSlot(markup->annotationInfo, new CxvpAnnotationInfo());
    markup->createVertexList();
    markup->createNormalList();
    markup->adoptIntoSlot(markup->triangleMesh, new CxvpTriangleMesh());
    const Written written(measurements);
    ASSERT_EQ(written.parsed->error, tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* m = written.first()->FirstChildElement("XVMarkup");
    ASSERT_NE(m, nullptr);
    // Unset values are written as empty text or 0, so an untouched markup still carries these
    // three attributes.
    EXPECT_EQ(xmltest::attributesOf(m), (Attributes{{"scanID", ""}, {"visible", "0"}, {"style", "0"}}));
    EXPECT_EQ(childNames(m),
              (std::vector<std::string>{"FillColor", "AnnotationInfo", "VertexList", "NormalList", "TriangleMesh"}));
    EXPECT_EQ(xmltest::attributesOf(m->FirstChildElement("FillColor")),
              (Attributes{{"r", "0"}, {"g", "0"}, {"b", "0"}}));
    // The annotation info with nothing set writes its ID alone.
    EXPECT_EQ(xmltest::attributesOf(m->FirstChildElement("AnnotationInfo")), (Attributes{{"ID", ""}}));
    // Three tabs stand for the wrapping root, the measurements and the markup. The raw bytes are
    // searched because the name list above does not show whether a tag closes itself.
    for (const char* tag : {"\t\t\t<VertexList/>\n", "\t\t\t<NormalList/>\n", "\t\t\t<TriangleMesh/>\n"})
        EXPECT_NE(written.bytes.find(tag), std::string::npos) << tag;
}

TEST(CxvpMarkup, TrianglesWriteTheirThreeIndices)
{
    auto* mesh = new CxvpTriangleMesh();
    CxvpTriangle* t = mesh->addTriangle();
    t->v1 = 0;
    t->v2 = 7;
    // Indices are signed, and a negative one is written as it stands.
    t->v3 = -1;
    const Written written(mesh);
    EXPECT_EQ(xmltest::attributesOf(written.first()->FirstChildElement("Triangle")),
              (Attributes{{"V1", "0"}, {"V2", "7"}, {"V3", "-1"}}));
}

TEST(CxvpAnnotationInfo, OptionalAttributesAppearWhenSetAndTagsCarryThreeN)
{
    auto* info = new CxvpAnnotationInfo();
    info->id = L"a";
    info->title = L"Pipe";
    // A negative value counts as set and is written.
    info->sourceY = -0.5;
    info->createAnnotationAttachments()->addGUID()->value = L"x";
    info->createAnnotationTags()->addGUID()->value = L"y";
    const Written written(info);
    const tinyxml2::XMLElement* e = written.first();
    EXPECT_EQ(written.attributes(), (Attributes{{"ID", "a"}, {"Title", "Pipe"}, {"SourceY", "-0.5"}}));
    // Lookups must use the element name as it is written, with three n, although the creator's
    // name has two.
    EXPECT_EQ(childNames(e), (std::vector<std::string>{"AnnotationAttachments", "AnnnotationTags"}));
    EXPECT_STREQ(e->FirstChildElement("AnnnotationTags")->FirstChildElement("GUID")->Attribute("Value"), "y");
}

TEST(CxvpLocalScanAnnotation, WrittenOnlyWithAScanIdOrANonIdentityPose)
{
    struct Case {
        const wchar_t* scanId;
        double tx;
        bool written;
    };
    // The first case has neither id nor offset and vanishes; the second is kept by its id alone,
    // the third by a translation of 2 alone.
    const Case cases[] = {{L"", 0.0, false}, {L"s", 0.0, true}, {L"", 2.0, true}};
    for (const Case& c : cases) {
        auto* info = new CxvpAnnotationInfo();
        CxvpLocalScanAnnotation* local = info->createLocalScanAnnotation();
        local->scanId = c.scanId;
        CxvpTransform* pose = local->createTransform();
        // The translation child is created in each case, but an offset of 0 leaves the pose at
        // identity, which does not count.
        pose->createTranslation()->x = c.tx;
        const Written written(info);
        // The enclosing annotation info is written whatever it holds, so a null here means the
        // local annotation was skipped.
        const tinyxml2::XMLElement* e = written.first()->FirstChildElement("LocalScanAnnotation");
        EXPECT_EQ(e != nullptr, c.written) << c.tx;
        // The id keeps this element, but its identity pose must still be left out inside it.
        if (e != nullptr && c.tx == 0.0) {
            EXPECT_EQ(e->FirstChildElement("tform"), nullptr);
        }
    }
}

TEST(CxvpAttachedProject, WritesVisibleAnnotationAndFileReferenceInOrder)
{
    auto* measurements = new CxvpMeasurements();
    CxvpAttachedProject* attached = measurements->addAttachedProject();
    attached->visible = 1;
    // adoptIntoSlot returns the adopted child, so its id can be set in the same statement.
    attached->adoptIntoSlot(attached->annotationInfo, new CxvpAnnotationInfo())->id = L"i";
    CxvpFileReference* ref = attached->createFileReference();
    ref->path = L"/p/other.xvp";
    const Written written(measurements);
    const tinyxml2::XMLElement* a = written.first()->FirstChildElement("AttachedProject");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(xmltest::attributesOf(a), (Attributes{{"visible", "1"}}));
    EXPECT_EQ(childNames(a), (std::vector<std::string>{"AnnotationInfo", "FileReference"}));
    // relativePath was not set and is still written, as empty text.
    EXPECT_EQ(xmltest::attributesOf(a->FirstChildElement("FileReference")),
              (Attributes{{"path", "/p/other.xvp"}, {"relativePath", ""}}));
}

} // namespace
