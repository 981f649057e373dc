/*
 * Copies saved views from engine form into schema elements. For a 3-D view, writeViewState3D
 * copies the plain settings, takes the camera and limit box through the view transform, and leaves
 * clip nodes and region records to writeClipping and writeRegionStatuses. New child elements are
 * handed to their parent as they are created and then filled through the returned pointer. A 2.5-D
 * view is a plain copy with no transform.
 */
#include "project/ViewStateWriters.h"

#include "project/EngineElementTarget.h"
#include "project/schema/CxvpGeometryElements.h"
#include "project/schema/CxvpNavigatorElements.h"
#include "project/schema/CxvpSceneElements.h"
#include "project/schema/CxvpViewStateElements.h"

#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Data {

using Foundation::XVVector3T;

namespace {

// A template because eye, center, up and box vertices are separate element types that share only
// the names x, y and z.
template <class E>
void setXyz(E* e, const XVVector3T<double>& p)
{
    e->x = p.x;
    e->y = p.y;
    e->z = p.z;
}

void setColour(CxvpColorRGBA* c, const std::array<float, 4>& rgba)
{
    c->r = rgba[0];
    c->g = rgba[1];
    c->b = rgba[2];
    c->a = rgba[3];
}

// A clip node's save hook names its id "guid", which the element holds as its own attribute;
// everything else the hook writes becomes free attributes and children.
class ClipNodeTarget final : public Engine::IEngineSaveTarget {
public:
    // Both members refer to the same element, which must outlive this target.
    explicit ClipNodeTarget(CxvpClipNode& element) : mElement(element), mInner(element) {}
    void setText(const std::string& name, const std::wstring& value) override
    {
        // Only the node's own text values are checked for "guid". Children are handed out by
        // mInner directly, so a "guid" inside a child stays an ordinary value there.
        if (name == "guid")
            mElement.guid = value;
        else
            mInner.setText(name, value);
    }
    void setNumber(const std::string& name, double value) override { mInner.setNumber(name, value); }
    void setInteger(const std::string& name, std::int64_t value) override { mInner.setInteger(name, value); }
    Engine::IEngineSaveTarget* addChild(const std::string& tag) override { return mInner.addChild(tag); }

private:
    CxvpClipNode& mElement;
    EngineElementTarget mInner;
};

// The caller must have checked that view.clipFilters is not null. The operation flag and the
// filter list are written even when no clip node follows.
void writeClipping(const Engine::ViewState3D& view, CxvpViewState* element)
{
    const Engine::EngineMultiSpatialFilter& set = *view.clipFilters;
    CxvpClippingBoundaries* clipping = element->createClippingBoundaries();
    clipping->adoptIntoSlot(clipping->operationFlag, new CxvpOperationFlag())->value = set.getOperationFlag();
    CxvpAllSpatialFilters* filters = clipping->createAllSpatialFilters();
    for (auto it = set.iterBegin(); it != set.iterEnd(); ++it) {
        // Filters of other kinds are passed over and leave no trace in the element.
        if (dynamic_cast<const Engine::PointClipNode*>(it->get()) == nullptr)
            continue;
        // The offset update below changes the node, so it works on a copy and the view keeps its
        // own filter.
        std::unique_ptr<Engine::EngineSpatialFilter> copy = (*it)->copy();
        auto* node = dynamic_cast<Engine::PointClipNode*>(copy.get());
        if (node == nullptr)
            continue;
        // Must come before onSave, which would otherwise write the selection volume without the
        // view's offset.
        node->updateSelectionVolumeByOffset(view.viewTransform);
        CxvpClipNode* clipNode = filters->adoptIntoList(filters->clipNodes, new CxvpClipNode());
        ClipNodeTarget target(*clipNode);
        node->onSave(target);
    }
}

// Sends each record either to the default status or to the regions list. The regions element is
// created even when it stays empty.
void writeRegionStatuses(const Engine::ViewState3D& view, CxvpViewState* element, const std::wstring& unassigned)
{
    auto* regions = element->adoptIntoSlot(element->regions, new CxvpRegions());
    for (const Engine::RegionLayerVisibility& record : view.regionVisibility) {
        CxvpStatus* status = nullptr;
        if (record.layerId == unassigned) {
            auto* holder = element->adoptIntoSlot(element->defaultRegionStatus, new CxvpDefaultRegionStatus());
            status = holder->adoptIntoSlot(holder->status, new CxvpStatus());
        } else {
            status = regions->addStatus();
        }
        status->id = record.layerId;
        // Any nonzero flag is stored as 1, so a value of 4 in the record is written as 1.
        status->visible = record.visible != 0 ? 1 : 0;
    }
}

} // namespace

// Fills an element the caller has already created; a null element does nothing.
void writeViewState3D(const Engine::ViewState3D& view, CxvpViewState* element, const std::wstring& unassignedLayerId)
{
    if (element == nullptr)
        return;
    const Foundation::XVTransform& t = view.viewTransform;
    element->id = view.id;
    element->title = view.title;
    element->colorMode = view.colorMode;
    element->fov = view.fieldOfView;
    element->pointSize = view.pointSize;
    element->parallelMode = static_cast<std::int32_t>(view.parallelProjection);
    element->lightingSides = view.lightingSides;
    element->shadingMode = view.shadingMode;
    element->edgeLightingMode = view.edgeLightingMode;

    CxvpCamera* camera = element->createCamera();
    // Eye and center are points and take the full transform, but up is a direction and is only
    // rotated. With a pure shift of (10, 0, 0), an eye at (1, 2, 3) is written as (11, 2, 3),
    // while an up of (0, 0, 1) stays the same.
    setXyz(camera->createEye(), t * view.eye);
    setXyz(camera->createCenter(), t * view.center);
    setXyz(camera->createUp(), t.rotateOnly(view.up));

    auto* box = element->adoptIntoSlot(element->limitBox, new CxvpLimitBox());
    // The float corners are widened first, so the transform is computed in double precision.
    for (const XVVector3T<float>& corner : view.limitBoxCorners)
        setXyz(box->addVertex(), t * XVVector3T<double>{corner.x, corner.y, corner.z});

    if (view.clipFilters)
        writeClipping(view, element);

    writeRegionStatuses(view, element, unassignedLayerId);

    // Created even without records, unlike the annotations element below, which appears only when
    // there are ids to list.
    auto* scans = element->adoptIntoSlot(element->scanLocations, new CxvpScanLocations());
    for (const Engine::ScanVisibility& record : view.scanVisibility) {
        CxvpStatus* status = scans->addStatus();
        status->id = record.scanId;
        status->visible = record.visible != 0 ? 1 : 0;
    }

    if (!view.visibleAnnotationIds.empty()) {
        auto* annotations = element->adoptIntoSlot(element->visibleAnnotations, new CxvpVisibleAnnnotations());
        // Ids are written in their legacy string form here, while writeViewState25D writes them
        // with getWString.
        for (const Foundation::XVUUID& id : view.visibleAnnotationIds)
            annotations->addGUID()->value = id.toLegacyString().getWString();
    }

    auto* background = element->adoptIntoSlot(element->backgroundColor, new CxvpBackgroundColor());
    CxvpSimpleGradient* gradient = background->createSimpleGradient();
    // Nothing written here labels the two colours, so their order alone tells the first from the
    // second.
    setColour(gradient->addColorRGBA(), view.gradientColor1);
    setColour(gradient->addColorRGBA(), view.gradientColor2);
}

// The direction is stored as the view holds it. The annotations element is created only when there
// are ids, and a null element does nothing.
void writeViewState25D(const Engine::ViewState25D& view, CxvpViewState25D* element)
{
    if (element == nullptr)
        return;
    element->id = view.id;
    element->title = view.title;
    element->scanId = view.scanId.getWString();
    element->directionX = view.direction.x;
    element->directionY = view.direction.y;
    element->directionZ = view.direction.z;
    element->fov = view.fieldOfView;
    element->colorMode = view.colorMode;
    if (!view.visibleAnnotationIds.empty()) {
        CxvpVisibleAnnnotations* annotations = element->createVisibleAnnotations();
        for (const Foundation::XVUUID& id : view.visibleAnnotationIds)
            annotations->addGUID()->value = id.getWString();
    }
}

} // namespace Velmora::Oravex::Data
