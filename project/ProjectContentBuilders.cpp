// Builders that turn the project data's collections into elements of the project document.
#include "project/XVProjectData.h"

#include "project/EngineElementTarget.h"
#include "project/MarkupWriters.h"
#include "project/ProjectNavigatorWriters.h"
#include "project/ViewStateWriters.h"
#include "project/schema/CxvpAssetElements.h"
#include "project/schema/CxvpGeometryElements.h"
#include "project/schema/CxvpMeasurementElements.h"
#include "project/schema/CxvpSceneElements.h"
#include "project/schema/CxvpVelmora.h"
#include "project/schema/CxvpViewStateElements.h"
#include "project/xml/CxmlElement.h"

namespace Velmora::Oravex::Data {

using Foundation::XVVector3T;

namespace {

// The element joins the node list first and is then filled by the scan itself through the engine's
// target interface. Loaded scans and the temporaries made for unloaded ones both pass through
// here, so they are written the same way.
void saveScanInto(CxvpVoxelTreeNodes* nodes, const Engine::VoxelTreeRunTime& scan)
{
    auto* element = nodes->adoptIntoList(nodes->voxelTreeRunTimes, new CxvpVoxelTreeRunTime());
    element->id = scan.getId();
    EngineElementTarget target(*element);
    scan.onSave(target);
}

template <class E>
void setXyz(E* e, const XVVector3T<double>& p)
{
    e->x = p.x;
    e->y = p.y;
    e->z = p.z;
}

// The argument order matters: z cross x yields the y axis of a right-handed frame. With z = (0, 0,
// 1) and x = (1, 0, 0) the result is (0, 1, 0); swapped arguments would give (0, -1, 0).
XVVector3T<double> cross(const XVVector3T<double>& z, const XVVector3T<double>& x)
{
    return {z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
}

// The caller supplies only the x and z axes, so y is derived from them. Orthonormalizing keeps
// axes that are not of unit length or not quite perpendicular from bringing scale or skew into the
// frame.
Foundation::XVTransform frameOf(const XVVector3T<double>& origin, const XVVector3T<double>& xAxis,
                                const XVVector3T<double>& zAxis)
{
    Foundation::XVRotationMatrix r = Foundation::XVRotationMatrix::createFromVectors(xAxis, cross(zAxis, xAxis), zAxis);
    r.orthonormalize();
    return Foundation::XVTransform(r, origin);
}

} // namespace

// Writes the loaded scans first, then the records of scans that were not loaded, so that saving
// does not drop the latter.
void XVProjectData::writeNodes(CxvpVelmora* root)
{
    CxvpVoxelTreeNodes* nodes = root->createVoxelTreeNodes();
    Engine::PointCloudProject* project = getProject();
    for (int i = 0; i < project->getScanCount(); ++i)
        if (const Engine::VoxelTreeRunTime* scan = project->getScanAt(i))
            saveScanInto(nodes, *scan);
    if (!unloadedScans)
        return;
    // With a copy, the iteration does not depend on the member staying unchanged while temporaries
    // are constructed with this project data.
    const std::vector<Engine::VoxelTreeNode> records = *unloadedScans;
    for (const Engine::VoxelTreeNode& record : records) {
        if (record.skip != 0)
            continue;
        // The record's values go into a short-lived runtime scan, which can write itself. The id
        // must be copied too, since saveScanInto takes the element's id from the scan.
        Engine::VoxelTreeRunTime temporary(*this);
        temporary.setPosition(record.position);
        temporary.setNodeColor(record.color);
        temporary.setGroupName(record.groupName);
        temporary.setNodeName(record.nodeName);
        temporary.setFileName(record.fileName);
        temporary.setRegistered(record.registered != 0);
        temporary.setRotation(record.rotation);
        temporary.setScale(record.scale);
        temporary.setSelected(record.selected != 0);
        temporary.setVisible(record.visible != 0);
        temporary.setId(record.id);
        saveScanInto(nodes, temporary);
    }
}

// Measurements, markups and attached projects share one element and are written in that order.
// Null entries and those whose save flag is zero are left out.
void XVProjectData::writeMeasurements(CxvpVelmora* root)
{
    auto* element = root->adoptIntoSlot(root->measurements, new CxvpMeasurements());
    EngineElementTarget target(*element);
    for (const auto& measurement : measurements)
        if (measurement && measurement->getAnnotationProperties().save != 0)
            measurement->onSave(target);
    for (const auto& markup : markups) {
        if (!markup || markup->getAnnotationProperties().save == 0)
            continue;
        std::wstring error;
        // The writer is called first in the condition, so a markup is still tried after an earlier
        // one failed; only the first error text is kept.
        if (!writeMarkup(*markup, element, error) && lastError.empty())
            lastError = error;
    }
    for (const auto& attached : attachedProjects) {
        if (!attached || attached->getAnnotationProperties().save == 0)
            continue;
        CxvpAttachedProject* entry = element->addAttachedProject();
        if (entry == nullptr)
            continue;
        entry->visible = attached->visible != 0 ? 1 : 0;
        writeAnnotationInfo(attached->annotation,
                            entry->adoptIntoSlot(entry->annotationInfo, new CxvpAnnotationInfo()));
        writeFileReference(attached->filePath, attached->relativePath, entry->createFileReference());
    }
}

// Goes through the view states once per type, because 3D and 2.5D views belong in separate
// containers. Both containers are created even when no view qualifies, and views not marked as
// saved are left out.
void XVProjectData::writeViewStates(CxvpVelmora* root)
{
    Engine::ktPointSelectionManager* selection = getPointSelectionManager();
    const std::wstring unassigned =
        selection->getPointRegionManager()->getLayerIdByIndex(Engine::PointRegionManager::getUnassignedLayerIndex());
    CxvpViewStates* views = root->createViewStates();
    for (const auto& view : viewStates)
        if (const auto* view3d = dynamic_cast<const Engine::ViewState3D*>(view.get()); view3d && view3d->saved != 0)
            writeViewState3D(*view3d, views->addViewState(), unassigned);
    CxvpViewStates25D* views25d = root->createViewStates25D();
    for (const auto& view : viewStates)
        if (const auto* view25d = dynamic_cast<const Engine::ViewState25D*>(view.get()); view25d && view25d->saved != 0)
            writeViewState25D(*view25d, views25d->addViewState25D());
}

// The write uses up the navigator state: it is dropped afterwards even on failure, and a further
// call writes nothing until a state is set again.
void XVProjectData::writeProjectNavigator(CxvpVelmora* root)
{
    if (!navigatorState)
        return;
    // The navigator sits directly under the root, at the second level of the document.
    constexpr std::size_t kNavigatorLevel = 2;
    NavigatorWriteResult result;
    // The qualification is needed: inside the class the plain name finds the member function,
    // which hides the free one.
    Data::writeProjectNavigator(root->createProjectNavigator(), *navigatorState, viewStates, kNavigatorLevel, result);
    navigatorState.reset();
    if (!result.ok() && lastError.empty())
        lastError = result.error;
}

// Eye and center are stored as world coordinates and written with the geo-reference added: with g
// = (1000, 0, 0) an eye at (5, 0, 2) is written as (1005, 0, 2). The up vector is a direction and
// must not be shifted.
void XVProjectData::writeOrbitCamCameras(CxvpVelmora* root)
{
    const XVVector3T<double> g = getWorldCoordInfo()->getGeoReference();
    CxvpOrbitCamCamera* camera = root->createOrbitCamCamera();
    setXyz(camera->createEye(), g + orbitCamEye);
    setXyz(camera->createCenter(), g + orbitCamCenter);
    setXyz(camera->createUp(), orbitCamUp);
    camera->createProjectionType()->value = orbitCamProjectionType;

    auto* home = root->adoptIntoSlot(root->orbitCamHomeCamera, new CxvpOrbitCamHomeCamera());
    setXyz(home->createEye(), g + homeView.eye);
    setXyz(home->createCenter(), g + homeView.center);
    setXyz(home->createUp(), homeView.up);
    home->createProjectionType()->value = homeView.projectionType;
    home->createLeftFOV()->value = homeView.leftFov;
    home->createRightFOV()->value = homeView.rightFov;
    home->createBottomFOV()->value = homeView.bottomFov;
    home->createTopFOV()->value = homeView.topFov;
    home->createOrthoWidth()->value = homeView.orthoWidth;
    home->createOrthoHeight()->value = homeView.orthoHeight;
}

// Each asset gets two frames, one for its bounding box and one for its landing plane, both rebuilt
// by frameOf from an origin and two axes. Unlike the camera points, asset positions are written as
// stored, without the geo-reference.
void XVProjectData::writeAssets(CxvpVelmora* root)
{
    CxvpProjectAssets* collection = root->createProjectAssets();
    for (const AssetRecord& record : assets) {
        CxvpAssetInfo* info = collection->addAssetInfo();
        info->assetId = record.id.getWString();
        info->assetName = record.name.getWString();
        CxvpAssetBoundingBox* box = info->createAssetBoundingBox();
        box->sizeX = record.size.x;
        box->sizeY = record.size.y;
        box->sizeZ = record.size.z;
        writeTransform(frameOf(record.origin, record.xAxis, record.zAxis), box->createTransform());

        auto* plane = info->adoptIntoSlot(info->landingPlane, new CxvpAssetLandingPlane());
        auto* planeFrame = plane->adoptIntoSlot(plane->transform, new CxvpTransform());
        writeTransform(frameOf(record.landingPlaneOrigin, record.landingPlaneXAxis, record.landingPlaneZAxis),
                       planeFrame);

        CxvpAssetAttachmentPoints* points = info->createAssetAttachmentPoints();
        for (std::size_t i = 0; i < record.attachmentPoints.count(); ++i)
            setXyz(points->addTranslation(), record.attachmentPoints[i]);
    }
}

} // namespace Velmora::Oravex::Data
