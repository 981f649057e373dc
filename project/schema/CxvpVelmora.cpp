/*
 * Builds the root element's Version attribute and the creators for its single-child slots. The
 * constructor applies the table's default, then the builder and the registration writer call the
 * creators and fill in the elements they get back. Each creator passes its slot to createInSlot,
 * and the slot's pointer type decides which class is made. Nothing here enforces an order, so the
 * callers' sequence of creating and adopting children has to be the document's sequence.
 */
#include "project/schema/CxvpVelmora.h"

#include "project/schema/CxvpRegistrationElements.h"

// Version is written even when it still holds its default, so an untouched root carries "1.0".
CxvpAttributeTable<CxvpVelmora> CxvpVelmora::attributeTable()
{
    static const CxvpAttributeSpec<CxvpVelmora> table[] = {
        cxvpText(L"Version", &CxvpVelmora::version, CxvpPresence::Always, L"1.0"),
    };
    return table;
}

// Until the body runs, version is an empty string; applyAttributeDefaults then sets it to "1.0".
CxvpVelmora::CxvpVelmora() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpProjectId* CxvpVelmora::createProjectId() { return createInSlot(projectId); }
CxvpProjectMetaData* CxvpVelmora::createProjectMetaData() { return createInSlot(projectMetaData); }
// The slot is named nodes, not after the element type.
CxvpVoxelTreeNodes* CxvpVelmora::createVoxelTreeNodes() { return createInSlot(nodes); }
CxvpPointCloudSegmentList* CxvpVelmora::createPointCloudSegmentList() { return createInSlot(pointCloudSegmentList); }
// The measurements slot is declared just before this one and has no creator, so it must be adopted
// before this call to keep the declared order.
CxvpLimitBoxes* CxvpVelmora::createLimitBoxes() { return createInSlot(limitBoxes); }
CxvpViewStates* CxvpVelmora::createViewStates() { return createInSlot(viewStates); }
CxvpViewStates25D* CxvpVelmora::createViewStates25D() { return createInSlot(viewStates25D); }
CxvpProjectNavigator* CxvpVelmora::createProjectNavigator() { return createInSlot(projectNavigator); }
CxvpActiveViewport* CxvpVelmora::createActiveViewport() { return createInSlot(activeViewport); }
CxvpActiveColorRamp* CxvpVelmora::createActiveColorRamp() { return createInSlot(activeColorRamp); }
CxvpOrbitCamCamera* CxvpVelmora::createOrbitCamCamera() { return createInSlot(orbitCamCamera); }
CxvpGeoReference* CxvpVelmora::createGeoReference() { return createInSlot(geoReference); }
CxvpLastActiveGeoReference* CxvpVelmora::createLastActiveGeoReference() { return createInSlot(lastActiveGeoReference); }
CxvpGridOrigin* CxvpVelmora::createGridOrigin() { return createInSlot(gridOrigin); }
CxvpCoordLabel* CxvpVelmora::createCoordLabel() { return createInSlot(coordLabel); }
CxvpUnitType* CxvpVelmora::createUnitType() { return createInSlot(unitType); }
CxvpUnitPrecision* CxvpVelmora::createUnitPrecision() { return createInSlot(unitPrecision); }
CxvpAutoUnitAdapt* CxvpVelmora::createAutoUnitAdapt() { return createInSlot(autoUnitAdapt); }
CxvpPreviewImage* CxvpVelmora::createPreviewImage() { return createInSlot(previewImage); }
CxvpCoordinateSystem* CxvpVelmora::createCoordinateSystem() { return createInSlot(coordinateSystem); }
CxvpShowAnnotations* CxvpVelmora::createShowAnnotations() { return createInSlot(showAnnotations); }
CxvpShowMirrorBall* CxvpVelmora::createShowMirrorBall() { return createInSlot(showMirrorBall); }
CxvpColorDisplayMode* CxvpVelmora::createColorDisplayMode() { return createInSlot(colorDisplayMode); }
CxvpBackgroundColor* CxvpVelmora::createBackgroundColor() { return createInSlot(backgroundColor); }
// Fills assetCollection; the slot's name differs from the creator's.
CxvpProjectAssets* CxvpVelmora::createProjectAssets() { return createInSlot(assetCollection); }
// The order of these functions is no guide to the written order: the header declares the project
// slot ahead of voxelLayerCache, the reverse of the two creators here.
CxvpVoxelLayerCache* CxvpVelmora::createVoxelLayerCache() { return createInSlot(voxelLayerCache); }
CxvpProject* CxvpVelmora::createProject() { return createInSlot(project); }
