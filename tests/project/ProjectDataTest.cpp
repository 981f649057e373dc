/*
 * Tests project data from its defaults through adding scans to saving. Some tests call onSave() on
 * a document root, format the tree to text and search it or parse it back; others save through
 * ProjectFileWriter and XVDataRepository to a scratch folder and look at the result on disk. Both
 * ways of saving need the one save lock and give up when it is taken. Scan files are made on the
 * spot by helpers, so the header values behind each expectation stand in the test itself.
 */
#include "project/ProjectDescription.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectSaveLock.h"
#include "project/XVProjectData.h"
#include "project/registration/XVDataRepository.h"
#include "project/schema/CxvpDocument.h"
#include "project/schema/CxvpGeometryElements.h"
#include "project/xml/CxmlFormatter.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>
#include <numbers>
#include <sstream>

using namespace Velmora::Oravex;
using namespace project_test;
using Data::XVProjectData;

TEST(ProjectData, FreshProjectHasItsDefaults)
{
    XVProjectData data;
    EXPECT_EQ(data.homeView.eye, (Foundation::XVVector3T<double>{4, 4, 4}));
    EXPECT_EQ(data.homeView.up, (Foundation::XVVector3T<double>{0, 0, 1}));
    EXPECT_EQ(data.homeView.leftFov, 45.0);
    EXPECT_EQ(data.homeView.orthoHeight, 1.0);
    ASSERT_EQ(data.limitBoxes.size(), 1u);
    EXPECT_EQ(data.limitBoxes[0].get(), data.getActiveLimitBox());
    EXPECT_EQ(data.limitBoxes[0]->getNodeName(), L"Default");
    EXPECT_EQ(data.getActiveColorRamp()->getName(), L"DefaultActiveRamp");
    EXPECT_EQ(data.groupTree->getRoot().name, L"root");
    // A 36-character UUID plus its two braces makes 38.
    EXPECT_EQ(data.groupTree->getRoot().id.size(), 38u);
    EXPECT_TRUE(data.saveViewSettings);
}

TEST(ProjectData, AddScanChecksPathAndExtensionBeforeLoading)
{
    test_support::ScratchFolder dir;
    xvs_test::ScanHeaderSpec spec;
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("UPPER.XVS"), spec));
    // Written from the same spec as the accepted scan, so its extension is the reason it is turned
    // down.
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("range.xvc"), spec));
    XVProjectData data;
    // A value that loading would replace: if it is still 777 after the call, the path was refused
    // before any load was tried.
    Foundation::XVCode code = Foundation::toXVCode(777);
    const bool header = true;
    EXPECT_EQ(data.addScan(wide(dir.file("range.xvc")), code, header), nullptr);
    EXPECT_EQ(code, 777);
    EXPECT_EQ(data.addScan(wide(dir.file("none.xvs")), code, header), nullptr);
    EXPECT_EQ(code, 777);
    // The extension check ignores case, so .XVS passes.
    ASSERT_NE(data.addScan(wide(dir.file("UPPER.XVS")), code, header), nullptr);
    EXPECT_EQ(code, Foundation::StatusSuccess);
    // The same scan again: loaded, but the engine project refuses it.
    EXPECT_EQ(data.addScan(wide(dir.file("UPPER.XVS")), code, header), nullptr);
    // Null together with a success code: the code speaks for the load, not for joining the
    // project. A caller has to test the returned pointer as well.
    EXPECT_EQ(code, Foundation::StatusSuccess);
    EXPECT_EQ(data.getProject()->getScanCount(), 1);
    EXPECT_EQ(data.getLoadedScans().size(), 1u);
}

TEST(ProjectData, CameraPlanesFollowTheLargestExtent)
{
    test_support::ScratchFolder dir;
    struct Case {
        double extent;
        double far, near;
    };
    // The steps lie at 1000 and 10000, but their ends differ: 1000 still belongs to the small
    // step, while 10000 already belongs to the next one up and gives 1e5. In each row the near
    // plane is the far plane divided by 1e5, which keeps the depth ratio constant.
    const Case cases[] = {{1000, 1000, 0.01}, {1001, 1e4, 0.1}, {9999, 1e4, 0.1}, {10000, 1e5, 1}, {5000, 1e4, 0.1}};
    int k = 0;
    for (const Case& c : cases) {
        xvs_test::ScanHeaderSpec spec;
        spec.id = xvs_test::freshScanId();
        // Only the x bound is stretched, so x becomes the largest extent that picks the step.
        spec.boundsMax[0] = c.extent;
        const std::string path = dir.file("s" + std::to_string(k++) + ".xvs");
        ASSERT_TRUE(xvs_test::writeScanFile(path, spec));
        XVProjectData data;
        auto* camera = dynamic_cast<Engine::ktTarskCamera*>(data.getActiveCamera());
        camera->setCameraFarPlane(123.0); // so that the small case visibly resets it
        Foundation::XVCode code = Foundation::StatusNone;
        ASSERT_NE(data.addScan(wide(path), code, true), nullptr);
        EXPECT_DOUBLE_EQ(camera->getCameraFarPlane(), c.far) << c.extent;
        // The near plane is allowed a relative rounding error of 1e-12, since a value such as 0.1
        // has no exact binary form.
        EXPECT_NEAR(camera->getCameraNearPlane(), c.near, c.near * 1e-12) << c.extent;
    }
    // An infinite extent counts as small.
    {
        XVProjectData data;
        auto* camera = dynamic_cast<Engine::ktTarskCamera*>(data.getActiveCamera());
        camera->setCameraFarPlane(123.0);
        // Setting the box directly and calling the update by hand avoids the need for a scan file
        // with an infinite bound.
        data.transformedBox = Foundation::XVBox({0, 0, 0}, {INFINITY, 1, 1});
        data.updateCameraPlanes();
        EXPECT_EQ(camera->getCameraFarPlane(), 1000.0);
        EXPECT_EQ(camera->getCameraNearPlane(), 0.01);
    }
    // Another kind of camera is left alone: the planes are a perspective camera's.
    XVProjectData data;
    data.setActiveCamera(std::make_unique<Engine::ktCamera>());
    data.transformedBox = Foundation::XVBox({0, 0, 0}, {1e6, 1, 1});
    data.updateCameraPlanes();
    // The cast only confirms that the other camera is still in place; the real check is that the
    // update above came through with no perspective camera to set.
    EXPECT_EQ(dynamic_cast<Engine::ktTarskCamera*>(data.getActiveCamera()), nullptr);
}

TEST(ProjectData, WriteTransformSplitsRotationAndScale)
{
    struct Case {
        const char* name;
        Foundation::XVRotationMatrix rotation;
        std::string expected;
    };
    // 90 degrees about z, scaled by 2, written exactly.
    const double rows[9] = {0, -2, 0, 2, 0, 0, 0, 0, 2};
    // Each axis has length 2, which becomes the scale; dividing by it leaves the pure rotation 0,
    // -1, 1, 0. The entries that match the identity, such as zz = 1, do not appear in the expected
    // text.
    const Foundation::XVRotationMatrix turnedScaled = Foundation::XVRotationMatrix::fromRowMajor(rows);
    Foundation::XVRotationMatrix almost;
    // A scale off by 1e-6 counts as 1, so neither a rotation nor a scale element is expected.
    almost(0, 0) = 1.000001;
    const Case cases[] = {
        {"turned and scaled", turnedScaled,
         "<tform><T x=\"1\" y=\"2\" z=\"3\"/><R xx=\"0\" xy=\"-1\" yx=\"1\" yy=\"0\"/><S x=\"2\" y=\"2\" "
         "z=\"2\"/></tform>"},
        {"scale within tolerance", almost, "<tform><T x=\"1\" y=\"2\" z=\"3\"/></tform>"},
    };
    for (const Case& c : cases) {
        CxvpDocument document;
        CxvpVelmora* root = document.createRoot();
        auto* tform = new CxvpTransform();
        root->addChild(tform);
        Data::writeTransform(Foundation::XVTransform(c.rotation, {1, 2, 3}), tform);
        std::ostringstream out;
        // The formatter writes through this stream, whose default of 6 digits would print 1.000001
        // as 1 and hide a small deviation in the failure output.
        out.precision(15);
        CxmlFormatter formatter(out);
        ASSERT_TRUE(formatter.format(document));
        std::string text = out.str();
        std::string flat;
        // Dropping line breaks and tabs frees the comparison from indentation; spaces stay, since
        // they separate the attributes.
        for (char ch : text)
            if (ch != '\n' && ch != '\t')
                flat += ch;
        EXPECT_NE(flat.find(c.expected), std::string::npos) << c.name << "\n" << text;
    }
}

TEST(ProjectData, SaveFailsAtOnceWhileAnotherSaveHoldsTheLock)
{
    test_support::ScratchFolder dir;
    XVProjectData data;
    Data::ProjectFileWriter writer(wide(dir.file("p.xvp")));
    // Two signals order the threads: held says the lock is taken, release lets the other thread
    // give it up.
    std::promise<void> held, release;
    std::thread other([&] {
        Data::ProjectSaveLockGuard guard;
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait the save could run before the other thread has the lock, and would then
    // succeed.
    held.get_future().wait();
    // The save has to return rather than wait: the lock is released only further down, so a
    // blocking save would hang the test here.
    EXPECT_FALSE(data.saveToProjectFile(writer, std::wstring()));
    EXPECT_FALSE(data.lastError.empty());
    // The refusal comes before the writer has started a document.
    EXPECT_EQ(writer.getDocument(), nullptr);
    release.set_value();
    // The guard is released when the thread's function ends, which is after release is set, so the
    // retry has to wait for the join.
    other.join();
    EXPECT_TRUE(data.saveToProjectFile(writer, std::wstring())) << "the lock is free again";
    EXPECT_NE(writer.getDocument(), nullptr);
    writer.cleanUp();
}

TEST(ProjectData, HostPreviewIsPackedOnlyWhenItIsAJpeg)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 1);
    // Start and end markers around filler, 4 + 200 + 2 = 206 bytes, so the good row expects an
    // ImageSize of 206.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j') + "\xFF\xD9";
    writeAll(dir.file("good.jpg"), jpeg);
    writeAll(dir.file("bad.jpg"), "#!/bin/sh not an image");
    struct Case {
        std::string preview;
        bool packed;
    };
    // The content decides, not the name: the second file is called .jpg but holds text. The last
    // two rows are a path with no file and a folder.
    const Case cases[] = {{dir.file("good.jpg"), true},
                          {dir.file("bad.jpg"), false},
                          {dir.file("none.jpg"), false},
                          {dir.path().string(), false}};
    for (const Case& c : cases) {
        XVProjectData data;
        Foundation::XVCode code = Foundation::StatusNone;
        ASSERT_NE(data.addScan(scans[0], code, true), nullptr);
        const std::string project = dir.file("p.xvp");
        // The rows share one project path, so the file of the row before has to go first.
        std::filesystem::remove(project);
        Data::ProjectDescription description(data, wide(project));
        Data::ProjectFileWriter writer(wide(project));
        Data::XVDataRepository repository;
        // A preview that cannot be used does not fail the save; the project is written without it
        // and with size 0.
        ASSERT_TRUE(repository.saveProject(writer, description, Foundation::XVString(c.preview))) << c.preview;
        ProjectXml xml(project);
        const std::string size = xml.root()->FirstChildElement("PreviewImage")->Attribute("ImageSize");
        if (c.packed) {
            EXPECT_EQ(xml.jpg, jpeg);
            EXPECT_EQ(size, std::to_string(jpeg.size()));
        } else {
            EXPECT_TRUE(xml.jpgName.empty()) << c.preview;
            EXPECT_EQ(size, "0");
        }
    }
}

TEST(ProjectData, DescriptionListsTheProjectFoldersAndLeavesTheDataAlone)
{
    XVProjectData data;
    {
        Data::ProjectDescription description(data, L"/p/site.xvp");
        // Both folders come from the project path: the one it lies in, and one beside the file
        // named after it with " Support" added.
        EXPECT_EQ(description.getProjectFolders(), (std::vector<std::wstring>{L"/p", L"/p/site Support"}));
        EXPECT_EQ(description.getProjectData(), &data);
    }
    // Checked after the description is destroyed, so its destructor is covered too.
    EXPECT_EQ(data.limitBoxes.size(), 1u);
}

TEST(ProjectData, RepositoryLooksShotsUpInBothLists)
{
    Data::XVDataRepository repository;
    EXPECT_EQ(repository.getShotIds().count(), 0u);
    // A default-constructed id is a fresh one, so a, b and the id looked up at the end all differ.
    const Foundation::XVUUID a, b;
    EXPECT_TRUE(repository.addShot(std::make_shared<Data::XVShot>(a, Foundation::XVString("a.e57"))));
    // The second argument puts the shot in the secondary list: getShot() finds it there, but
    // getShotIds() leaves it out.
    EXPECT_TRUE(repository.addShot(std::make_shared<Data::XVShot>(b, Foundation::XVString("b.e57")), true));
    // The id alone decides what is a duplicate; this shot has no path and is still refused.
    EXPECT_FALSE(repository.addShot(std::make_shared<Data::XVShot>(a)));
    ASSERT_EQ(repository.getShotIds().count(), 1u) << "the secondary list is not listed";
    EXPECT_EQ(repository.getShotIds()[0], a);
    ASSERT_NE(repository.getShot(b), nullptr);
    EXPECT_EQ(repository.getShot(b)->getRawFilePath().getString(), "b.e57");
    EXPECT_EQ(repository.getShot(Foundation::XVUUID()), nullptr);
}

TEST(ProjectData, RepositorySaveWritesNothingWhileTheSaveLockIsHeld)
{
    test_support::ScratchFolder dir;
    XVProjectData data;
    Data::ProjectDescription description(data, wide(dir.file("p.xvp")));
    Data::ProjectFileWriter writer(wide(dir.file("p.xvp")));
    Data::XVDataRepository repository;
    // Held by the same thread that saves: the lock does not let its own holder in a second time.
    Data::ProjectSaveLockGuard busy;
    EXPECT_FALSE(repository.saveProject(writer, description, Foundation::XVString()));
    EXPECT_FALSE(repository.getErrorText().empty());
    // The refusal has to come before the target file is created, so a busy save leaves no empty
    // project behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.xvp")));
    writer.cleanUp();
}

TEST(ProjectData, DocumentFollowsViewSettingsGeoReferenceAndWorldTransform)
{
    XVProjectData data;
    data.setActiveViewport(std::make_unique<Engine::ktViewport>());
    data.getActiveViewport()->setPointCloudDisplayType(3);
    // Set on the coordinate info rather than through data.setGeoReference(), so the stored eye
    // stays at (4,4,4). Saving adds the geo-reference, which gives the 1004, 2004 and 4 checked
    // below.
    data.getWorldCoordInfo()->setGeoReference({1000, 2000, 0});
    // The twelve free entries all differ, so a transposed or misplaced one would show.
    const double rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1};
    data.getWorldCoordInfo()->setToGlobalFromWorld(Foundation::XVTransform::fromRowMajor(rows));
    Data::LayerCacheItem item;
    // The largest 32-bit value: written through a signed type it would come out as -1.
    item.checksum = 4294967295u;
    data.layerCacheItems.push_back(item);

    CxvpDocument document;
    data.onSave(document.createRoot());
    std::ostringstream out;
    out.precision(15);
    CxmlFormatter formatter(out);
    ASSERT_TRUE(formatter.format(document));
    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.Parse(out.str().c_str()), tinyxml2::XML_SUCCESS);
    const auto* root = xml.FirstChildElement("Velmora");
    for (const char* tag : {"ActiveViewport", "OrbitCamCamera", "OrbitCamHomeCamera", "ColorDisplayMode"})
        EXPECT_NE(root->FirstChildElement(tag), nullptr) << tag;
    const auto* eye = root->FirstChildElement("OrbitCamCamera")->FirstChildElement("Eye");
    EXPECT_EQ(eye->DoubleAttribute("X"), 1004.0);
    EXPECT_EQ(eye->DoubleAttribute("Y"), 2004.0);
    EXPECT_EQ(eye->DoubleAttribute("Z"), 4.0);
    // The default of -1 tells an attribute that is not there from a written 0. The origin itself
    // is written as zero, and the real geo-reference goes to LastActiveGeoReference.
    EXPECT_EQ(root->FirstChildElement("GeoReference")->FirstChildElement("Origin")->DoubleAttribute("X", -1), 0.0);
    EXPECT_EQ(root->FirstChildElement("LastActiveGeoReference")->FirstChildElement("Origin")->DoubleAttribute("Y"),
              2000.0);
    const auto* gt = root->FirstChildElement("GlobalTransformation");
    EXPECT_EQ(gt->DoubleAttribute("m11"), 1.0);
    // The first digit is the row and the second the column: m21 is 5, the start of the second row,
    // and m14 holds the x translation, 4.
    EXPECT_EQ(gt->DoubleAttribute("m21"), 5.0);
    EXPECT_EQ(gt->DoubleAttribute("m31"), 9.0);
    EXPECT_EQ(gt->DoubleAttribute("m12"), 2.0);
    EXPECT_EQ(gt->DoubleAttribute("m14"), 4.0);
    EXPECT_EQ(gt->DoubleAttribute("m44"), 1.0);
    const auto* cacheItem = root->FirstChildElement("VoxelLayerCache")->FirstChildElement("VoxelLayerCacheItem");
    ASSERT_NE(cacheItem, nullptr);
    EXPECT_STREQ(cacheItem->Attribute("crc"), "4294967295");
    // The order of the attributes is part of the format checked here: uuid first, then crc.
    EXPECT_STREQ(cacheItem->FirstAttribute()->Name(), "uuid");
    EXPECT_STREQ(cacheItem->FirstAttribute()->Next()->Name(), "crc");

    // With view settings off (the assembly's choice) the four view elements are left out.
    XVProjectData quiet;
    quiet.setActiveViewport(std::make_unique<Engine::ktViewport>());
    quiet.setSaveViewSettings(false);
    CxvpDocument second;
    quiet.onSave(second.createRoot());
    std::ostringstream out2;
    CxmlFormatter formatter2(out2);
    ASSERT_TRUE(formatter2.format(second));
    for (const char* tag : {"ActiveViewport", "OrbitCamCamera", "OrbitCamHomeCamera", "ProjectNavigator"})
        EXPECT_EQ(out2.str().find(std::string("<") + tag), std::string::npos) << tag;
    // The colour mode is not one of the view settings, so it is written even with the switch off.
    EXPECT_NE(out2.str().find("<ColorDisplayMode"), std::string::npos);
}

TEST(ProjectData, UnloadedScansAreWrittenUnlessSkipped)
{
    XVProjectData data;
    // The list is held by pointer and has to be created before nodes can be added.
    data.unloadedScans = std::make_unique<std::vector<Engine::VoxelTreeNode>>();
    Engine::VoxelTreeNode kept;
    kept.id = L"{11111111-1111-4111-8111-111111111111}";
    kept.fileName = L"/scans/kept.xvs";
    kept.nodeName = L"kept";
    // A copy that differs only in id and skip flag, so its absence from the output can only come
    // from the flag.
    Engine::VoxelTreeNode skipped = kept;
    skipped.id = L"{22222222-2222-4222-8222-222222222222}";
    skipped.skip = 1;
    data.unloadedScans->push_back(kept);
    data.unloadedScans->push_back(skipped);

    CxvpDocument document;
    data.onSave(document.createRoot());
    std::ostringstream out;
    CxmlFormatter formatter(out);
    ASSERT_TRUE(formatter.format(document));
    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.Parse(out.str().c_str()), tinyxml2::XML_SUCCESS);
    const auto* node =
        xml.FirstChildElement("Velmora")->FirstChildElement("Nodes")->FirstChildElement("VoxelTreeRunTime");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Attribute("Id"), "{11111111-1111-4111-8111-111111111111}");
    EXPECT_STREQ(node->Attribute("FileName"), "/scans/kept.xvs");
    // One node and no sibling: the skipped scan left no element at all, not even an empty one.
    EXPECT_EQ(node->NextSiblingElement("VoxelTreeRunTime"), nullptr);
    EXPECT_EQ(data.getProject()->getScanCount(), 0) << "the temporary node never joins the project";
}
