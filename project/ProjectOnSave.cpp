// The order in which a save builds the root's engine-state children; it is their order in the
// document.
#include "project/XVProjectData.h"

#include "project/EngineElementTarget.h"
#include "project/ProjectConstants.h"
#include "project/schema/CxvpGeometryElements.h"
#include "project/schema/CxvpSceneElements.h"
#include "project/schema/CxvpVelmora.h"
#include "project/schema/CxvpViewStateElements.h"

#include "platform/engine/EngineUnits.h"

namespace Velmora::Oravex::Data {

namespace C = ProjectConstants;

namespace {

// Has no null check: the callers pass an origin they have just created.
void setOrigin(CxvpOrigin* origin, const Foundation::XVVector3T<double>& p)
{
    origin->x = p.x;
    origin->y = p.y;
    origin->z = p.z;
}

// The box every saved limit box is copied onto before it writes itself.
const Foundation::XVBox kSavedLimitBox({-5.0, -5.0, 0.0}, {5.0, 5.0, 5.0});

} // namespace

// Besides filling the document, this sets the geo reference of the world coordinate info, so the
// steps that read that object depend on their place in the sequence. A null root leaves everything
// untouched.
void XVProjectData::onSave(CxvpVelmora* root)
{
    if (root == nullptr)
        return;
    root->createProjectId()->uuid = projectId.getWString();
    writeNodes(root);
    writeMeasurements(root);
    {
        CxvpPointCloudSegmentList* segments = root->createPointCloudSegmentList();
        // The target stands between the engine objects, which write themselves, and the element
        // that receives their output.
        EngineElementTarget target(*segments);
        getPointSelectionManager()->onSave(target);
    }
    writeViewStates(root);
    // Without assets the step is skipped, while the segment and limit box lists are created even
    // when they stay empty.
    if (!assets.empty())
        writeAssets(root);
    {
        CxvpLimitBoxes* boxes = root->createLimitBoxes();
        EngineElementTarget target(*boxes);
        // Uses the geo reference held before the assignment further down replaces it.
        const Foundation::XVTransform shift(Foundation::XVRotationMatrix(), getWorldCoordInfo()->getGeoReference());
        for (const auto& box : limitBoxes) {
            if (!box)
                continue;
            // The shift is applied to a copy, so the box in the session keeps its own transform.
            Engine::ktLimitBox copy(kSavedLimitBox, true);
            copy.copyFrom(*box);
            copy.setAdditionalTransform(shift);
            copy.updateAll();
            copy.onSave(target);
        }
    }
    // Covers the navigator, the active camera and the orbit cameras. The colour display mode below
    // is written regardless of this switch.
    if (saveViewSettings) {
        writeProjectNavigator(root);
        Engine::ktViewport* viewport = getActiveViewport();
        if (viewport != nullptr && viewport->getCamera() != nullptr) {
            CxvpActiveViewport* active = root->createActiveViewport();
            EngineElementTarget target(*active);
            viewport->getCamera()->onSave(target);
            // The camera arrives through the target as a plain child, so the camera slot has to be
            // pointed at it by hand. If nothing was written, the slot stays as it was.
            if (active->childCount() > 0)
                active->camera = active->childAt(0);
        }
        writeOrbitCamCameras(root);
    }
    // GeoReference is written as 0, 0, 0 whatever the project uses; the current value goes into
    // LastActiveGeoReference.
    setOrigin(root->createGeoReference()->createOrigin(), {0.0, 0.0, 0.0});
    setOrigin(root->createGridOrigin()->createOrigin(), gridOrigin);
    const Foundation::XVVector3T<double> geo = getGeoReference();
    setOrigin(root->createLastActiveGeoReference()->createOrigin(), geo);
    // Brings the live coordinate info in line with the value just written, before the global
    // transformation is read from it.
    getWorldCoordInfo()->setGeoReference(geo);
    {
        CxvpCoordLabel* labels = root->createCoordLabel();
        CxvpLabel* label = labels->adoptIntoSlot(labels->label, new CxvpLabel());
        label->x = coordinateLabels[0];
        label->y = coordinateLabels[1];
        label->z = coordinateLabels[2];
    }
    {
        std::int32_t type = getUnits().getUnitType();
        bool survey = false;
        // Starts as the plain type so that it has a defined value before the conversion.
        std::int32_t international = type;
        Engine::EngineUnits::getInternationalUnitType(type, survey, international);
        // The international type is mapped back with a fixed true, whatever the survey flag says.
        // The stored value alone therefore does not tell the two modes apart; isSurveyMode carries
        // that.
        Engine::EngineUnits::getUSUnitType(international, true, type);
        CxvpUnitType* unit = root->createUnitType();
        unit->value = type;
        unit->isSurveyMode = survey ? 1 : 0;
    }
    root->createUnitPrecision()->value = getUnits().getUnitPrecision();
    root->createAutoUnitAdapt()->value = getUnits().getUnitAdapted() ? 1 : 0;
    {
        auto* global = root->adoptIntoSlot(root->globalTransformation, new CxvpGlobalTransformation());
        double m[16];
        getWorldCoordInfo()->getToGlobalFromWorld().toRowMajor(m);
        // The fields are listed with the first digit running fastest: m11, m21, m31, m41, then
        // m12. The array m is filled row by row, and kColumnOrder pairs the two, so this list and
        // that table must change together. For i = 4 the field is m12 and its source is
        // m[kColumnOrder[4]].
        double* fields[16] = {&global->m11, &global->m21, &global->m31, &global->m41, &global->m12, &global->m22,
                              &global->m32, &global->m42, &global->m13, &global->m23, &global->m33, &global->m43,
                              &global->m14, &global->m24, &global->m34, &global->m44};
        for (int i = 0; i < 16; ++i)
            *fields[i] = m[C::kColumnOrder[i]];
    }
    root->createCoordinateSystem()->value = getProjectCurrentCoordinateSystem();
    {
        CxvpShowAnnotations* show = root->createShowAnnotations();
        show->showMeasurements = showAnnotations[0] ? 1 : 0;
        show->showNotes = showAnnotations[1] ? 1 : 0;
        show->showTags = showAnnotations[2] ? 1 : 0;
    }
    root->createShowMirrorBall()->value = showMirrorBall ? 1 : 0;
    // Without an active viewport the element is left out instead of getting a default.
    if (Engine::ktViewport* viewport = getActiveViewport())
        root->createColorDisplayMode()->value = viewport->getPointCloudDisplayType();
    {
        CxvpSimpleGradient* gradient = root->createBackgroundColor()->createSimpleGradient();
        const Engine::ViewportColor colour = getViewportColorProvider().getActiveColor();
        // The two gradient colours lie back to back in one array: k = 0 reads entries 0 to 3 and k
        // = 1 reads 4 to 7, in the order red, green, blue, alpha.
        for (int k = 0; k < 2; ++k) {
            CxvpColorRGBA* c = gradient->addColorRGBA();
            c->r = colour.rgba[static_cast<std::size_t>(4 * k)];
            c->g = colour.rgba[static_cast<std::size_t>(4 * k + 1)];
            c->b = colour.rgba[static_cast<std::size_t>(4 * k + 2)];
            c->a = colour.rgba[static_cast<std::size_t>(4 * k + 3)];
        }
    }
    if (Engine::ktColorRamp* ramp = getActiveColorRamp()) {
        CxvpActiveColorRamp* element = root->createActiveColorRamp();
        EngineElementTarget target(*element);
        ramp->onSave(target);
    }
    root->createPreviewImage()->imageSize = static_cast<std::int32_t>(previewImageSize);
    // The cache element exists only when there is at least one item to put in it.
    if (!layerCacheItems.empty()) {
        CxvpVoxelLayerCache* cache = root->createVoxelLayerCache();
        for (const LayerCacheItem& item : layerCacheItems)
            writeLayerCacheItem(item, cache->addVoxelLayerCacheItem());
    }
}

void writeLayerCacheItem(const LayerCacheItem& item, CxvpVoxelLayerCacheItem* element)
{
    if (element == nullptr)
        return;
    element->uuid = item.id.getWString();
    // The checksum is stored as decimal text, not as a number or in hexadecimal.
    element->crc = std::to_wstring(item.checksum);
    element->pointCloudUuid = item.pointCloudId.getWString();
}

} // namespace Velmora::Oravex::Data
