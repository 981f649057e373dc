#pragma once
// Writers that turn a project navigator snapshot into the "ProjectNavigator" element: the
// state tree into "States", the regions into "DefaultRegion" and "Regions", the scan tree
// into "Scans". The engine-state save calls writeProjectNavigator once per snapshot. Groups
// are written down to the document's nesting bound; a deeper tree fails the write with a
// reason instead of producing a file that cannot be read back.

#include "project/ProjectNavigatorSnapshot.h"

#include "platform/engine/ViewState.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CxvpProjectNavigator;
class CxvpRegion;
class CxvpRegionGroup;
class CxvpScanGroup;
class CxvpScans;
class CxvpStateGroup;
class CxvpStates;

namespace Velmora::Oravex::Data {

using SavedViews = std::vector<std::unique_ptr<Engine::ViewState>>;

// Why a navigator writer stopped; empty while nothing failed.
struct NavigatorWriteResult {
    std::wstring error;
    bool ok() const { return error.empty(); }
};

// `level` is the nesting level of the element given (the document root is level 1); the
// writers use it to keep every element within XmlConstants::kMaxElementDepth.
void writeStateTree(CxvpStates* states, const SavedViews& views, const StateNode& root, std::size_t level,
                    NavigatorWriteResult& result);
void writeStateGroup(CxvpStateGroup* group, const SavedViews& views, const StateNode& node, std::size_t level,
                     NavigatorWriteResult& result);
void writeRegion(CxvpRegion* element, const RegionNode& node);
void writeRegions(CxvpProjectNavigator* navigator, const NavigatorRegions& regions, std::size_t level,
                  NavigatorWriteResult& result);
void writeRegionGroup(CxvpRegionGroup* group, const RegionNode& node, std::size_t level, NavigatorWriteResult& result);
void writeScanTree(CxvpScans* scans, const ScanNode& root, std::size_t level, NavigatorWriteResult& result);
void writeScanGroup(CxvpScanGroup* group, const ScanNode& node, std::size_t level, NavigatorWriteResult& result);

// Fills a navigator element (at `level`) from the snapshot's parts that are present.
void writeProjectNavigator(CxvpProjectNavigator* navigator, const ProjectNavigatorSnapshot& snapshot,
                           const SavedViews& views, std::size_t level, NavigatorWriteResult& result);

} // namespace Velmora::Oravex::Data
