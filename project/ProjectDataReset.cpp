// Returning the project data to an empty project, and following changes of the
// geo-reference and of the world-to-global transform.
#include "project/XVProjectData.h"

#include "platform/analytics/XVAnalytics.h"
#include "platform/engine/ViewportColorProvider.h"
#include "platform/engine/XVCoordConverter.h"
#include "platform/filesystem/XVFileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

namespace Velmora::Oravex::Data {

using Foundation::XVTransform;
using Foundation::XVVector3T;

namespace {

// The box of a new project's limit box.
const Foundation::XVBox kDefaultLimitBox({-5.0, -5.0, 0.0}, {5.0, 5.0, 5.0});
// Geo-references closer than this are the same one.
constexpr double kGeoReferenceTolerance = 1e-6;
// A geo-reference this short counts as none.
constexpr double kGeoReferenceSetLength = 1e-5;
// Transforms whose entries all agree within this are the same one.
constexpr double kTransformTolerance = 1e-5;

double length(const XVVector3T<double>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool isFinite(const XVVector3T<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool isFinite(const XVTransform& t)
{
    double m[16];
    t.toRowMajor(m);
    return std::all_of(m, m + 16, [](double v) { return std::isfinite(v); });
}

// The test is a negated <= so that a NaN difference, for which the comparison is false, counts as
// unequal.
bool equalWithin(const XVTransform& a, const XVTransform& b, double tolerance)
{
    double ma[16];
    double mb[16];
    a.toRowMajor(ma);
    b.toRowMajor(mb);
    for (int i = 0; i < 16; ++i)
        if (!(std::abs(ma[i] - mb[i]) <= tolerance))
            return false;
    return true;
}

// A ramp bound in whole units: rounded as asked, limited to the signed 32-bit range the
// ramp's bounds are kept in.
double wholeRampBound(double value)
{
    // The clamp must come before the cast, since converting a double outside the integer's range
    // is undefined: 3e9 becomes 2147483647. A NaN would pass through the clamp, so the caller
    // filters it out first.
    constexpr double lo = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<double>(static_cast<std::int32_t>(std::clamp(value, lo, hi)));
}

} // namespace

// Point loading is cancelled before any data goes, then the contents are cleared, and the
// geo-reference and transform are set back only once the new default limit box is in place to
// follow them.
bool XVProjectData::reset()
{
    cancelPointLoading(true);
    statusByte0 = 0;
    statusByte1 = 0;
    {
        // The lock covers only the container ids and is released before the project is unloaded.
        const std::unique_lock<Foundation::XVReadWriteMutex> lock(stateLock);
        scanContainerIds.clear();
    }
    setWorldDirty(true);
    getProject()->unloadProject();

    Engine::ktPointSelectionManager* selectionManager = getPointSelectionManager();
    selectionManager->clearAllSelectionsAndLayers(true);
    selectionManager->getPointClipManager()->popAllClipNodes();
    if (selection)
        selection->clearAll();

    if (groupTree)
        groupTree->clear();

    measurements.clear();
    markups.clear();
    auxiliaryNodes.clear();
    boundedNodes.clear();
    attachedProjects.clear();

    if (constructionGrid)
        constructionGrid->reset();

    // The engine state must not point at a box that is about to be destroyed.
    setActiveLimitBox(nullptr);
    limitBoxes.clear();
    projectBox.clear();
    transformedBox.clear();
    auto box = std::make_unique<Engine::ktLimitBox>(kDefaultLimitBox, true);
    box->setNodeName(L"Default");
    // The raw pointer stays valid after the move below: ownership passes to limitBoxes, but the
    // box itself does not relocate.
    setActiveLimitBox(box.get());
    limitBoxes.push_back(std::move(box));

    viewStates.clear();
    navigatorState.reset();

    resetColorRamps();
    getLimitBoxFilter().reset();

    // This must run before the path is cleared, as the folder to remove is derived from it.
    if (!getProjectPath().empty()) {
        const std::wstring parent = Foundation::XVFileSystem::parentPath(getProjectPath()).getWString();
        const auto found = std::find(projectFolders.begin(), projectFolders.end(), parent);
        if (found != projectFolders.end())
            projectFolders.erase(found);
    }
    setProjectPath(std::wstring());
    statusByte0 = 1;
    previewImageSize = 0;

    releaseLoadedScans();
    unloadedScans.reset();
    gridOrigin = {0.0, 0.0, 0.0};

    setCoordinateLabels(L"x", L"y", L"z");

    // Cleared here because setGeoReference returns early, without touching the flag, when the
    // reference is already zero within its tolerance.
    geoReferenceSet = false;
    setGeoReference({0.0, 0.0, 0.0});
    setToGlobalFromWorld(XVTransform());

    projectId = Foundation::XVUUID();
    getViewportColorProvider().setCustomColor(Engine::ViewportColor::getDefaultCustom());
    Foundation::getAnalyticsInstance()->notifyProjectReset();
    return true;
}

// Moves the origin while placed boxes and cameras keep their global position, which is the
// geo-reference plus the stored position. The old reference must be read before the new one is
// stored, and the new one stored before updateWorldDependents reads it back.
void XVProjectData::setGeoReference(const XVVector3T<double>& g)
{
    // A geo-reference that is not a number would carry into every coordinate.
    if (!isFinite(g))
        return;
    const XVVector3T<double> o = getWorldCoordInfo()->getGeoReference();
    if (length(o - g) < kGeoReferenceTolerance)
        return;
    geoReferenceSet = length(g) > kGeoReferenceSetLength;
    getWorldCoordInfo()->setGeoReference(g);
    getProject()->setGeoReference(g);

    for (const auto& box : limitBoxes) {
        if (!box)
            continue;
        // When the reference moves from x = 100 to 150, a placed box at x = 10 goes to 100 - 150 +
        // 10 = -40, so its global x stays 110. A first-time box is placed from its translation
        // instead.
        if (box->getFirstTime())
            box->setPosition(box->getTranslation() - g);
        else
            box->setPosition(o - g + box->getPosition());
        box->refresh();
    }
    // Stored camera points are world coordinates; the written ones (g + stored) stay put.
    const XVVector3T<double> shift = g - o;
    orbitCamEye = orbitCamEye - shift;
    orbitCamCenter = orbitCamCenter - shift;
    homeView.eye = homeView.eye - shift;
    homeView.center = homeView.center - shift;

    updateWorldDependents();
    getLimitBoxFilter().reset();
}

void XVProjectData::setToGlobalFromWorld(const XVTransform& t)
{
    if (!isFinite(t))
        return;
    // An unchanged transform ends here, which spares the refresh of everything that depends on it.
    if (equalWithin(getWorldCoordInfo()->getToGlobalFromWorld(), t, kTransformTolerance))
        return;
    getWorldCoordInfo()->setToGlobalFromWorld(t);
    getProject()->setToGlobalFromWorldTransform(t);
    for (const auto& box : limitBoxes) {
        if (!box)
            continue;
        box->setAdditionalTransform(t);
        box->refresh();
    }
    updateWorldDependents();
    getLimitBoxFilter().reset();
}

// Both setters above end here once the new values are stored. Bounded nodes are refreshed before
// recomputeBounds so that the bounds are not taken from outdated nodes.
void XVProjectData::updateWorldDependents()
{
    for (const auto& node : boundedNodes)
        if (node)
            node->refresh();
    recomputeBounds();
    for (const auto& measurement : measurements)
        if (measurement)
            measurement->refresh();
    for (const auto& node : auxiliaryNodes)
        if (node)
            node->refresh();

    // Selection volumes and 3D views receive the world-to-global transform combined with a shift
    // by -g; for g = (100, 200, 0) the shift is (-100, -200, 0).
    const XVVector3T<double> g = getWorldCoordInfo()->getGeoReference();
    const XVTransform v = getWorldCoordInfo()->getToGlobalFromWorld() *
                          XVTransform(Foundation::XVRotationMatrix(), XVVector3T<double>{-g.x, -g.y, -g.z});
    getPointSelectionManager()->updateSelectionVolumes(v);
    for (const auto& view : viewStates)
        if (auto* view3d = dynamic_cast<Engine::ViewState3D*>(view.get()))
            view3d->updateCoordinates(v);

    // The reset comes first because updateColorRampRange can return without setting a range; the
    // ramps then do not keep one from the old coordinates.
    resetColorRamps();
    updateColorRampRange();
}

void XVProjectData::resetColorRamps()
{
    for (const auto& ramp : colorRamps)
        if (ramp)
            ramp->reset();
}

// Fits the ramps to the height of the active limit box in geo-global coordinates. Without an
// active box, or with an empty one, the ramps stay as they are.
void XVProjectData::updateColorRampRange()
{
    const Engine::ktLimitBox* box = getActiveLimitBox();
    if (box == nullptr)
        return;
    const Foundation::XVOrientedBoundingBox bounds = box->getOrientedBounds();
    if (bounds.getAxisAlignedBox().isEmpty())
        return;
    Foundation::XVBox b;
    // The box may be tilted, so its height is taken over the converted corners, not from two
    // opposite ones.
    for (const auto& corner : Engine::XVCoordConverter::globalToGeoGlobal(*this, bounds).getCorners())
        b.updateBounds(corner);
    // Rounded outward so that the range covers the full height: -0.5 to 7.2 becomes -1 to 8.
    const double lo = std::floor(b.getMin().z);
    const double hi = std::ceil(b.getMax().z);
    // Heights that are not numbers leave the ramps as they are.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    for (const auto& ramp : colorRamps)
        if (ramp)
            ramp->setRangeMinMax(wholeRampBound(lo), wholeRampBound(hi));
}

void XVProjectData::setCoordinateLabels(const std::wstring& x, const std::wstring& y, const std::wstring& z)
{
    // The display texts are rebuilt with the labels so that the two stay in step: "x" becomes " x:
    // ".
    coordinateLabels = {x, y, z};
    for (std::size_t i = 0; i < 3; ++i)
        coordinateLabelTexts[i] = L" " + coordinateLabels[i] + L": ";
}

} // namespace Velmora::Oravex::Data
