/*
 * Checks which parts of poses and boxes reach the XML. A value equal to its neutral default is
 * left out: zero for translations and bounds, one for scale, the identity entry for rotation. A
 * transform left with nothing to write is skipped together with its children. The tests build
 * small trees, format them through the shared helper and compare the attributes or children found.
 */
#include "project/schema/CxvpGeometryElements.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using xmltest::Attributes;
using xmltest::Written;

TEST(CxvpTransform, IdentityTransformVanishesWithItsChildren)
{
    auto* transform = new CxvpTransform();
    transform->createTranslation();
    transform->adoptIntoSlot(transform->rotation, new CxvpRotation());
    // Two children exist, but both are at their neutral values; emptiness is decided by content,
    // not by the number of children.
    EXPECT_TRUE(transform->isEmpty());
    const Written written(transform);
    EXPECT_EQ(written.bytes.find("tform"), std::string::npos);
    EXPECT_EQ(written.first(), nullptr);
}

TEST(CxvpTransform, TranslationAlongZWritesOnlyZAndNoIdentityRotation)
{
    auto* transform = new CxvpTransform();
    transform->createTranslation()->z = 5;
    // The unused rotation is created on purpose: it must not show up beside the translation that
    // keeps the transform.
    transform->adoptIntoSlot(transform->rotation, new CxvpRotation());
    const Written written(transform);
    const tinyxml2::XMLElement* tform = written.first();
    ASSERT_NE(tform, nullptr);
    EXPECT_STREQ(tform->Name(), "tform");
    EXPECT_EQ(xmltest::attributesOf(tform), Attributes{});
    EXPECT_EQ(xmltest::attributesOf(tform->FirstChildElement("T")), (Attributes{{"z", "5"}}));
    EXPECT_EQ(tform->FirstChildElement("R"), nullptr);
}

TEST(CxvpRotation, QuarterTurnAboutZWritesExactlyTheEntriesOffTheIdentity)
{
    auto* transform = new CxvpTransform();
    auto* rotation = transform->adoptIntoSlot(transform->rotation, new CxvpRotation());
    // By rows the matrix is 0 -1 0, then 1 0 0, then 0 0 1. Against the identity, xx, xy, yx and
    // yy differ; zz is 1 there too, so it is left out.
    rotation->xx = 0, rotation->xy = -1, rotation->xz = 0;
    rotation->yx = 1, rotation->yy = 0, rotation->yz = 0;
    rotation->zx = 0, rotation->zy = 0, rotation->zz = 1;
    const Written written(transform);
    ASSERT_NE(written.first(), nullptr);
    EXPECT_EQ(xmltest::attributesOf(written.first()->FirstChildElement("R")),
              (Attributes{{"xx", "0"}, {"xy", "-1"}, {"yx", "1"}, {"yy", "0"}}));
}

TEST(CxvpTranslation, NegativeZeroIsOmittedAndNaNIsWritten)
{
    auto* t = new CxvpTranslation();
    // Negative zero compares equal to zero, so x still counts as unset.
    t->x = -0.0;
    EXPECT_TRUE(t->isEmpty());
    // NaN compares unequal to every number, zero included, so y counts as set and keeps the
    // element.
    t->y = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(t->isEmpty());
    const Written written(t);
    EXPECT_EQ(xmltest::attributesOf(written.first()), (Attributes{{"y", "nan"}}));
}

TEST(CxvpScaling, CreatedScalingIsUnitAndOnlyDifferingAxesAreWritten)
{
    auto* transform = new CxvpTransform();
    CxvpScaling* scaling = transform->createScaling();
    // One is the neutral factor, so creating a scaling without changing it must leave the
    // transform empty.
    EXPECT_EQ(scaling->x, 1.0);
    EXPECT_EQ(scaling->y, 1.0);
    EXPECT_EQ(scaling->z, 1.0);
    EXPECT_TRUE(transform->isEmpty());
    scaling->x = 2;
    const Written written(transform);
    ASSERT_NE(written.first(), nullptr);
    EXPECT_EQ(xmltest::attributesOf(written.first()->FirstChildElement("S")), (Attributes{{"x", "2"}}));
}

TEST(CxvpTransform, TypeValueAloneKeepsTheTransform)
{
    auto* transform = new CxvpTransform();
    // t belongs to the transform itself, so a value away from its default keeps the element
    // without any child.
    transform->t = 3;
    const Written written(transform);
    ASSERT_NE(written.first(), nullptr);
    EXPECT_EQ(xmltest::attributesOf(written.first()), (Attributes{{"t", "3"}}));
}

TEST(CxvpTransform, SecondCreatorCallAddsASecondChildAndTheSlotKeepsTheFirst)
{
    auto* transform = new CxvpTransform();
    CxvpTranslation* first = transform->createTranslation();
    CxvpTranslation* second = transform->createTranslation();
    first->x = 1;
    second->x = 2;
    // The second call returns a new child but does not replace the slot; both are still written,
    // in call order.
    EXPECT_EQ(transform->translation, first);
    const Written written(transform);
    ASSERT_NE(written.first(), nullptr);
    const tinyxml2::XMLElement* t = written.first()->FirstChildElement("T");
    EXPECT_STREQ(t->Attribute("x"), "1");
    EXPECT_STREQ(t->NextSiblingElement("T")->Attribute("x"), "2");
}

TEST(CxvpBoundingBox, OnlyNonZeroBoundsAreWritten)
{
    auto* box = new CxvpBoundingBox();
    EXPECT_TRUE(box->isEmpty());
    // Negative and positive bounds count alike; the four bounds left at zero are not written.
    box->minx = -1.5;
    box->maxz = 10;
    const Written written(box);
    EXPECT_EQ(xmltest::attributesOf(written.first()), (Attributes{{"minx", "-1.5"}, {"maxz", "10"}}));
}

TEST(CxvpOrientedBoundingBox, WrittenOnlyWithANonIdentityPose)
{
    auto* identity = new CxvpOrientedBoundingBox();
    // Emptiness passes up two levels here: a zero translation leaves the transform empty, and that
    // leaves the box empty.
    identity->createTransform()->createTranslation();
    EXPECT_EQ(Written(identity).first(), nullptr);

    auto* moved = new CxvpOrientedBoundingBox();
    moved->createTransform()->createTranslation()->x = 4;
    const Written written(moved);
    ASSERT_NE(written.first(), nullptr);
    EXPECT_STREQ(written.first()->FirstChildElement("tform")->FirstChildElement("T")->Attribute("x"), "4");
}

} // namespace
