#pragma once
// One snapshot of the project navigator: the saved views, the region layers and the scans,
// each arranged in nested groups with visibility and isolation flags. The host builds one
// and hands it to the project data (navigatorState); the next save writes it into
// "ProjectNavigator" and releases it. Nodes release their subtrees without recursion, so a
// tree of any depth is destroyed safely.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Oravex::Data {

namespace detail {

// Empties a subtree depth first through an explicit stack instead of nested destructors.
template <class Node>
void releaseSubtree(std::vector<Node>& children)
{
    std::vector<Node> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        std::vector<Node> grandChildren = std::move(pending.back().children);
        pending.back().children.clear();
        pending.pop_back();
        for (Node& c : grandChildren)
            pending.push_back(std::move(c));
    }
}

} // namespace detail

// A saved view (kind 1) or, for any other kind, a group of states.
struct StateNode {
    static constexpr std::uint32_t kView = 1;

    std::uint32_t kind = 0;
    std::wstring id;
    std::wstring title;
    std::vector<StateNode> children;

    StateNode() = default;
    StateNode(std::uint32_t k, std::wstring i, std::wstring t) : kind(k), id(std::move(i)), title(std::move(t)) {}
    StateNode(const StateNode&) = delete; // a deep copy would recurse
    StateNode(StateNode&&) noexcept = default;
    StateNode& operator=(const StateNode&) = delete;
    StateNode& operator=(StateNode&&) noexcept = default;
    ~StateNode() { detail::releaseSubtree(children); }
    StateNode& add(StateNode child)
    {
        children.push_back(std::move(child));
        return children.back();
    }
};

// A region (kind 1) or a region group (kind 0); other kinds are not written.
struct RegionNode {
    static constexpr std::uint32_t kGroup = 0;
    static constexpr std::uint32_t kRegion = 1;

    std::uint32_t kind = 0;
    std::wstring id;
    std::wstring title;
    std::uint8_t visible = 0;
    std::int32_t index = 0;
    std::uint8_t isolateVisible = 0;
    std::vector<RegionNode> children;

    RegionNode() = default;
    RegionNode(const RegionNode&) = delete; // a deep copy would recurse
    RegionNode(RegionNode&&) noexcept = default;
    RegionNode& operator=(const RegionNode&) = delete;
    RegionNode& operator=(RegionNode&&) noexcept = default;
    ~RegionNode() { detail::releaseSubtree(children); }
    RegionNode& add(RegionNode child)
    {
        children.push_back(std::move(child));
        return children.back();
    }
};

// A scan (kind 1) or a scan group (kind 0); other kinds are not written.
struct ScanNode {
    static constexpr std::uint32_t kGroup = 0;
    static constexpr std::uint32_t kScan = 1;

    std::uint32_t kind = 0;
    std::wstring id;
    std::wstring title;
    std::uint8_t visible = 0;
    std::uint8_t virtualScan = 0;
    std::uint8_t isolateVisible = 0;
    std::vector<ScanNode> children;

    ScanNode() = default;
    ScanNode(const ScanNode&) = delete; // a deep copy would recurse
    ScanNode(ScanNode&&) noexcept = default;
    ScanNode& operator=(const ScanNode&) = delete;
    ScanNode& operator=(ScanNode&&) noexcept = default;
    ~ScanNode() { detail::releaseSubtree(children); }
    ScanNode& add(ScanNode child)
    {
        children.push_back(std::move(child));
        return children.back();
    }
};

// The regions part: the default region and the root region group.
struct NavigatorRegions {
    RegionNode defaultRegion;
    RegionNode rootGroup;
};

struct ProjectNavigatorSnapshot {
    std::optional<StateNode> states; // the root of the state tree
    std::optional<NavigatorRegions> regions;
    std::optional<ScanNode> scans; // the root of the scan tree
};

} // namespace Velmora::Oravex::Data
