/*
 * Copies a navigator snapshot into schema elements by walking its three trees depth first.
 * writeProjectNavigator hands over the parts that are present; the tree and group writers check
 * their element for null and pass it to a template that handles the children and calls the group
 * writer again for nested groups. The level grows by one with each step down and is checked before
 * children are added. Running too deep skips that group's children but not its siblings, so the
 * caller has to look at the result to know whether the tree is complete.
 */
#include "project/ProjectNavigatorWriters.h"

#include "project/schema/CxvpNavigatorElements.h"
#include "project/schema/CxvpViewStateElements.h"
#include "project/xml/XmlConstants.h"

namespace Velmora::Oravex::Data {

namespace {

// Any nonzero byte counts as set, so a 2 is written as 1.
std::int32_t flag(std::uint8_t byte) { return byte != 0 ? 1 : 0; }

// True while an element's children (at level + 1) still fit the document's nesting bound.
bool childrenFit(std::size_t level, NavigatorWriteResult& result)
{
    // The level given is the parent's: a parent one level above the bound may still have children,
    // one at the bound may not.
    if (level + 1 <= XmlConstants::kMaxElementDepth)
        return true;
    // The first reason is kept; later groups that run too deep leave it unchanged.
    if (result.ok())
        result.error = L"The project navigator's groups are nested deeper than the project file allows (" +
                       std::to_wstring(XmlConstants::kMaxElementDepth) + L" levels)";
    return false;
}

// Exact comparison of ids (equal length, equal code units); the first match wins.
const Engine::ViewState* findView(const SavedViews& views, const std::wstring& id)
{
    // Empty slots in the list are skipped. The pointer returned stays owned by the list.
    for (const auto& view : views)
        if (view && view->id == id)
            return view.get();
    return nullptr;
}

// The state tree's entries go to the same three lists under "States" and under a group.
template <class Parent>
void writeStateChildren(Parent* parent, const SavedViews& views, const StateNode& node, std::size_t level,
                        NavigatorWriteResult& result)
{
    // Emptiness is tested first, so a childless group at the deepest level is no error.
    if (node.children.empty() || !childrenFit(level, result))
        return;
    for (const StateNode& child : node.children) {
        if (child.kind == StateNode::kView) {
            const Engine::ViewState* view = findView(views, child.id);
            // An id without a saved view gives null, and a dynamic_cast of null is null again.
            // Such an entry, like a view of neither type, is left out without an error.
            if (dynamic_cast<const Engine::ViewState3D*>(view) != nullptr) {
                CxvpViewState* e = parent->addViewState();
                e->id = child.id;
                e->title = child.title;
            } else if (dynamic_cast<const Engine::ViewState25D*>(view) != nullptr) {
                CxvpViewState25D* e = parent->addViewState25D();
                e->id = child.id;
                e->title = child.title;
            }
            continue;
        }
        // Kinds other than kView end up here, so an unknown kind becomes a group and its children
        // are kept. The region and scan writers drop unknown kinds together with their subtrees.
        CxvpStateGroup* group = parent->addStateGroup();
        group->id = child.id;
        group->title = child.title;
        // The group already carries its id and title at this point, so it stays in the document
        // even when its children do not fit.
        writeStateGroup(group, views, child, level + 1, result);
    }
}

template <class Parent>
void writeRegionChildren(Parent* parent, const RegionNode& node, std::size_t level, NavigatorWriteResult& result)
{
    if (node.children.empty() || !childrenFit(level, result))
        return;
    for (const RegionNode& child : node.children) {
        if (child.kind == RegionNode::kRegion) {
            // A region is a leaf: children hung on a region node are not written.
            writeRegion(parent->addRegion(), child);
        } else if (child.kind == RegionNode::kGroup) {
            CxvpRegionGroup* group = parent->addRegionGroup();
            group->id = child.id;
            group->title = child.title;
            group->visible = flag(child.visible);
            group->isolateVisible = flag(child.isolateVisible);
            writeRegionGroup(group, child, level + 1, result);
        }
    }
}

template <class Parent>
void writeScanChildren(Parent* parent, const ScanNode& node, std::size_t level, NavigatorWriteResult& result)
{
    if (node.children.empty() || !childrenFit(level, result))
        return;
    for (const ScanNode& child : node.children) {
        if (child.kind == ScanNode::kScan) {
            CxvpScan* scan = parent->addScan();
            scan->id = child.id;
            scan->title = child.title;
            scan->visible = flag(child.visible);
            // Unlike the flags beside it, this byte keeps its value: a 2 is written as 2.
            scan->virtualScan = static_cast<std::int32_t>(child.virtualScan);
            scan->isolateVisible = flag(child.isolateVisible);
        } else if (child.kind == ScanNode::kGroup) {
            CxvpScanGroup* group = parent->addScanGroup();
            group->id = child.id;
            group->title = child.title;
            group->visible = flag(child.visible);
            group->isolateVisible = flag(child.isolateVisible);
            writeScanGroup(group, child, level + 1, result);
        }
    }
}

} // namespace

void writeStateTree(CxvpStates* states, const SavedViews& views, const StateNode& root, std::size_t level,
                    NavigatorWriteResult& result)
{
    if (states != nullptr)
        writeStateChildren(states, views, root, level, result);
}

void writeStateGroup(CxvpStateGroup* group, const SavedViews& views, const StateNode& node, std::size_t level,
                     NavigatorWriteResult& result)
{
    if (group != nullptr)
        writeStateChildren(group, views, node, level, result);
}

void writeRegion(CxvpRegion* element, const RegionNode& node)
{
    if (element == nullptr)
        return;
    element->id = node.id;
    element->title = node.title;
    element->index = node.index;
    element->visible = flag(node.visible);
    element->isolateVisible = flag(node.isolateVisible);
}

void writeRegions(CxvpProjectNavigator* navigator, const NavigatorRegions& regions, std::size_t level,
                  NavigatorWriteResult& result)
{
    if (navigator == nullptr)
        return;
    CxvpDefaultRegion* defaultRegion = navigator->createDefaultRegion();
    // The default region goes through the same writer as the listed ones, so both carry the same
    // five attributes.
    writeRegion(defaultRegion->adoptIntoSlot(defaultRegion->region, new CxvpRegion()), regions.defaultRegion);
    auto* list = navigator->adoptIntoSlot(navigator->regions, new CxvpRegions());
    // The root group gets no element of its own. Its isolation flag moves to the list, while its
    // id, title and visibility are not written.
    list->isolated = flag(regions.rootGroup.isolateVisible);
    // The list is a child of the navigator, hence level + 1. With the navigator at level 2, the
    // list is at 3 and its regions and groups are at 4.
    writeRegionChildren(list, regions.rootGroup, level + 1, result);
}

void writeRegionGroup(CxvpRegionGroup* group, const RegionNode& node, std::size_t level, NavigatorWriteResult& result)
{
    if (group != nullptr)
        writeRegionChildren(group, node, level, result);
}

void writeScanTree(CxvpScans* scans, const ScanNode& root, std::size_t level, NavigatorWriteResult& result)
{
    if (scans != nullptr)
        writeScanChildren(scans, root, level, result);
}

void writeScanGroup(CxvpScanGroup* group, const ScanNode& node, std::size_t level, NavigatorWriteResult& result)
{
    if (group != nullptr)
        writeScanChildren(group, node, level, result);
}

void writeProjectNavigator(CxvpProjectNavigator* navigator, const ProjectNavigatorSnapshot& snapshot,
                           const SavedViews& views, std::size_t level, NavigatorWriteResult& result)
{
    if (navigator == nullptr)
        return;
    // A missing part creates no element, whereas a part that is present but has no children still
    // leaves an empty one.
    if (snapshot.states)
        writeStateTree(navigator->createStates(), views, *snapshot.states, level + 1, result);
    // Takes the navigator's own level, because writeRegions creates the elements below it itself;
    // the other two writers are given an element that is already one level down.
    if (snapshot.regions)
        writeRegions(navigator, *snapshot.regions, level, result);
    if (snapshot.scans) {
        CxvpScans* scans = navigator->createScans();
        scans->isolated = flag(snapshot.scans->isolateVisible);
        writeScanTree(scans, *snapshot.scans, level + 1, result);
    }
}

} // namespace Velmora::Oravex::Data
