/*
 * Supplies the attribute tables, defaults, emptiness tests and child creators for saved views,
 * cameras, limit boxes and clipping boundaries. Constructors copy the table defaults into the
 * members, so a table row fixes both the starting value and, for WhenNotDefault, the value that is
 * left out. Elements that only group children work out isEmpty from their slots, where a null slot
 * counts the same as an empty child. Callers create a parent first, then its children through the
 * parent's creators, and set values on the returned pointers.
 */
#include "project/schema/CxvpViewStateElements.h"

#include "project/schema/CxvpNavigatorElements.h"

namespace {
// Short names for the presence rules: write the attribute in every case, only when it differs from
// the row's default, or only when its text is not empty.
constexpr CxvpPresence kAlways = CxvpPresence::Always;
constexpr CxvpPresence kNotDefault = CxvpPresence::WhenNotDefault;
constexpr CxvpPresence kNotEmpty = CxvpPresence::WhenNotEmpty;

// The format's default field of view of a 2.5-D view: ten decimals, not the double nearest pi/2.
constexpr double kDefaultFieldOfView25D = 1.5707963268;
// Shared by the left, right, bottom and top field-of-view elements, so a change here moves all
// four. The FOV attributes of the two view states have defaults of their own.
constexpr double kDefaultCameraFov = 45.0;
// Shared by width and height, which makes the default orthographic extent square: 1024 by 1024.
constexpr double kDefaultOrthoSize = 1024.0;
constexpr std::int32_t kDefaultProjectionType = 1;
} // namespace

// Adds one more view per call, unlike the slot creators, which serve a single child.
CxvpViewState* CxvpViewStates::addViewState() { return createInList(viewStates); }

CxvpViewState25D* CxvpViewStates25D::addViewState25D() { return createInList(viewStates); }

// ID and Title are written even when empty, while the seven numeric attributes disappear at 0. A
// new view state with pointSize set to 3 is therefore written with ID, Title and PointSize. A
// missing attribute means 0 here, so giving a row another default would change what its absence
// stands for.
CxvpAttributeTable<CxvpViewState> CxvpViewState::attributeTable()
{
    using E = CxvpViewState;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"ID", &E::id, kAlways),
        cxvpText(L"Title", &E::title, kAlways),
        cxvpInt(L"ColorMode", &E::colorMode, kNotDefault, 0),
        cxvpDouble(L"FOV", &E::fov, kNotDefault, 0.0),
        cxvpInt(L"PointSize", &E::pointSize, kNotDefault, 0),
        cxvpInt(L"ParallelMode", &E::parallelMode, kNotDefault, 0),
        cxvpInt(L"LightingSides", &E::lightingSides, kNotDefault, 0),
        cxvpInt(L"ShadingMode", &E::shadingMode, kNotDefault, 0),
        cxvpInt(L"EdgeLightingMode", &E::edgeLightingMode, kNotDefault, 0),
    };
    return table;
}

CxvpViewState::CxvpViewState() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpCamera* CxvpViewState::createCamera() { return createInSlot(camera); }

CxvpClippingBoundaries* CxvpViewState::createClippingBoundaries() { return createInSlot(clippingBoundaries); }

// Unlike the table of CxvpViewState, this one writes FOV even at its default; ColorMode is the one
// attribute that can be left out, when it is 0.
CxvpAttributeTable<CxvpViewState25D> CxvpViewState25D::attributeTable()
{
    using E = CxvpViewState25D;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"ID", &E::id, kAlways),
        cxvpText(L"Title", &E::title, kAlways),
        cxvpText(L"ScanID", &E::scanId, kAlways),
        cxvpDouble(L"DirectionX", &E::directionX, kAlways, 0.0),
        cxvpDouble(L"DirectionY", &E::directionY, kAlways, 1.0),
        cxvpDouble(L"DirectionZ", &E::directionZ, kAlways, 0.0),
        cxvpDouble(L"FOV", &E::fov, kAlways, kDefaultFieldOfView25D),
        cxvpInt(L"ColorMode", &E::colorMode, kNotDefault, 0),
    };
    return table;
}

// The defaults give a new view the direction (0, 1, 0), a unit vector along +Y, so it has a usable
// direction before the caller sets one.
CxvpViewState25D::CxvpViewState25D() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpVisibleAnnnotations* CxvpViewState25D::createVisibleAnnotations() { return createInSlot(visibleAnnotations); }

// One child with content is enough to keep the camera: with eye filled and center and up null, the
// second test already has no effect and the result is false. A slot added to the camera must be
// added here too, or a camera holding only that child would count as empty.
bool CxvpCamera::isEmpty() const { return slotIsEmpty(eye) && slotIsEmpty(center) && slotIsEmpty(up); }
CxvpEye* CxvpCamera::createEye() { return createInSlot(eye); }
CxvpCenter* CxvpCamera::createCenter() { return createInSlot(center); }
CxvpUp* CxvpCamera::createUp() { return createInSlot(up); }

// projectionType counts as content too, so this camera can be non-empty without eye, center or up.
bool CxvpOrbitCamCamera::isEmpty() const
{
    return slotIsEmpty(eye) && slotIsEmpty(center) && slotIsEmpty(up) && slotIsEmpty(projectionType);
}
CxvpEye* CxvpOrbitCamCamera::createEye() { return createInSlot(eye); }
CxvpCenter* CxvpOrbitCamCamera::createCenter() { return createInSlot(center); }
CxvpUp* CxvpOrbitCamCamera::createUp() { return createInSlot(up); }
CxvpProjectionType* CxvpOrbitCamCamera::createProjectionType() { return createInSlot(projectionType); }

// Covers all ten slots that the creators below fill, so a home camera holding only, say, an
// orthoWidth with content is not dropped. Keep this list and the creators in step.
bool CxvpOrbitCamHomeCamera::isEmpty() const
{
    return slotIsEmpty(eye) && slotIsEmpty(center) && slotIsEmpty(up) && slotIsEmpty(projectionType) &&
           slotIsEmpty(leftFov) && slotIsEmpty(rightFov) && slotIsEmpty(bottomFov) && slotIsEmpty(topFov) &&
           slotIsEmpty(orthoWidth) && slotIsEmpty(orthoHeight);
}
CxvpEye* CxvpOrbitCamHomeCamera::createEye() { return createInSlot(eye); }
CxvpCenter* CxvpOrbitCamHomeCamera::createCenter() { return createInSlot(center); }
CxvpUp* CxvpOrbitCamHomeCamera::createUp() { return createInSlot(up); }
CxvpProjectionType* CxvpOrbitCamHomeCamera::createProjectionType() { return createInSlot(projectionType); }
CxvpLeftFOV* CxvpOrbitCamHomeCamera::createLeftFOV() { return createInSlot(leftFov); }
CxvpRightFOV* CxvpOrbitCamHomeCamera::createRightFOV() { return createInSlot(rightFov); }
CxvpBottomFOV* CxvpOrbitCamHomeCamera::createBottomFOV() { return createInSlot(bottomFov); }
CxvpTopFOV* CxvpOrbitCamHomeCamera::createTopFOV() { return createInSlot(topFov); }
CxvpOrthoWidth* CxvpOrbitCamHomeCamera::createOrthoWidth() { return createInSlot(orthoWidth); }
CxvpOrthoHeight* CxvpOrbitCamHomeCamera::createOrthoHeight() { return createInSlot(orthoHeight); }

// The default is 1, not 0, so a projection type that was created but never set is written as Value
// 1.
CxvpAttributeTable<CxvpProjectionType> CxvpProjectionType::attributeTable()
{
    static const CxvpAttributeSpec<CxvpProjectionType> table[] = {
        cxvpInt(L"Value", &CxvpProjectionType::value, kAlways, kDefaultProjectionType),
    };
    return table;
}
CxvpProjectionType::CxvpProjectionType() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// The four field-of-view elements each have their own class and table because a table is bound to
// one class's member pointers; apart from that the tables match, down to the attribute name Value.
CxvpAttributeTable<CxvpLeftFOV> CxvpLeftFOV::attributeTable()
{
    static const CxvpAttributeSpec<CxvpLeftFOV> table[] = {
        cxvpDouble(L"Value", &CxvpLeftFOV::value, kAlways, kDefaultCameraFov),
    };
    return table;
}
CxvpLeftFOV::CxvpLeftFOV() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpRightFOV> CxvpRightFOV::attributeTable()
{
    static const CxvpAttributeSpec<CxvpRightFOV> table[] = {
        cxvpDouble(L"Value", &CxvpRightFOV::value, kAlways, kDefaultCameraFov),
    };
    return table;
}
CxvpRightFOV::CxvpRightFOV() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpBottomFOV> CxvpBottomFOV::attributeTable()
{
    static const CxvpAttributeSpec<CxvpBottomFOV> table[] = {
        cxvpDouble(L"Value", &CxvpBottomFOV::value, kAlways, kDefaultCameraFov),
    };
    return table;
}
CxvpBottomFOV::CxvpBottomFOV() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpTopFOV> CxvpTopFOV::attributeTable()
{
    static const CxvpAttributeSpec<CxvpTopFOV> table[] = {
        cxvpDouble(L"Value", &CxvpTopFOV::value, kAlways, kDefaultCameraFov),
    };
    return table;
}
CxvpTopFOV::CxvpTopFOV() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// Written even at 1024. To give width and height different defaults, split kDefaultOrthoSize,
// since the height table uses it as well.
CxvpAttributeTable<CxvpOrthoWidth> CxvpOrthoWidth::attributeTable()
{
    static const CxvpAttributeSpec<CxvpOrthoWidth> table[] = {
        cxvpDouble(L"Value", &CxvpOrthoWidth::value, kAlways, kDefaultOrthoSize),
    };
    return table;
}
CxvpOrthoWidth::CxvpOrthoWidth() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpOrthoHeight> CxvpOrthoHeight::attributeTable()
{
    static const CxvpAttributeSpec<CxvpOrthoHeight> table[] = {
        cxvpDouble(L"Value", &CxvpOrthoHeight::value, kAlways, kDefaultOrthoSize),
    };
    return table;
}
CxvpOrthoHeight::CxvpOrthoHeight() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// Visible is an integer with default 0, so a new box is written as Visible 0 until the caller sets
// it. All three attributes are written, including an empty NodeName.
CxvpAttributeTable<CxvpLimitBox> CxvpLimitBox::attributeTable()
{
    using E = CxvpLimitBox;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpInt(L"Visible", &E::visible, kAlways, 0),
        cxvpText(L"NodeName", &E::nodeName, kAlways),
        cxvpInt(L"FirstTime", &E::firstTime, kAlways, 0),
    };
    return table;
}
CxvpLimitBox::CxvpLimitBox() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
// Adds one vertex per call; the number of vertices is left to the caller, as nothing here counts
// them.
CxvpVertex* CxvpLimitBox::addVertex() { return createInList(vertices); }

// Either child with content keeps the element: an operation flag that is not empty is enough, even
// when no spatial filters were created.
bool CxvpClippingBoundaries::isEmpty() const { return slotIsEmpty(allSpatialFilters) && slotIsEmpty(operationFlag); }
CxvpAllSpatialFilters* CxvpClippingBoundaries::createAllSpatialFilters() { return createInSlot(allSpatialFilters); }

// An empty guid leaves the clip node without attributes instead of writing a blank one.
CxvpAttributeTable<CxvpClipNode> CxvpClipNode::attributeTable()
{
    static const CxvpAttributeSpec<CxvpClipNode> table[] = {
        cxvpText(L"guid", &CxvpClipNode::guid, kNotEmpty),
    };
    return table;
}
CxvpClipNode::CxvpClipNode() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// The flag's 0 is written explicitly, unlike the view-state modes, which are omitted at 0.
CxvpAttributeTable<CxvpOperationFlag> CxvpOperationFlag::attributeTable()
{
    static const CxvpAttributeSpec<CxvpOperationFlag> table[] = {
        cxvpInt(L"Value", &CxvpOperationFlag::value, kAlways, 0),
    };
    return table;
}
CxvpOperationFlag::CxvpOperationFlag() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
