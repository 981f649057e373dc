#include "indexer/OctreeIntermediateNode.h"

#include <cstdio>

#include "scanrecords/points/ImportPoints.h"
#include "platform/foundation/XVUnicode.h"

namespace Velmora::Oravex::ImportExport {

template <typename PointT>
OctreeIntermediateNode<PointT>::OctreeIntermediateNode() = default;

template <typename PointT>
OctreeIntermediateNode<PointT>::OctreeIntermediateNode(OctreeIntermediateNode* parentNode)
    : parent(parentNode), depth(parentNode != nullptr ? parentNode->depth + 1 : 0)
{
}

template <typename PointT>
OctreeIntermediateNode<PointT>::~OctreeIntermediateNode()
{
    // A deep chain of single children would recurse once per level; the umbrella tree is at
    // most UmbrellaLevelCount levels deep, so plain recursion is bounded.
    for (auto*& child : children) {
        delete child;
        child = nullptr;
    }
}

template <typename PointT>
bool OctreeIntermediateNode<PointT>::writeBuffered(const PointT* points, std::size_t count)
{
    std::FILE* file = std::fopen(Foundation::toUtf8(nodeFileName).c_str(), "ab");
    if (file == nullptr)
        return false;
    bool ok = true;
    for (const auto& block : pointBlocks) {
        if (!block.empty() && std::fwrite(block.data(), sizeof(PointT), block.size(), file) != block.size()) {
            ok = false;
            break;
        }
    }
    if (ok && count > 0 && std::fwrite(points, sizeof(PointT), count, file) != count)
        ok = false;
    if (std::fclose(file) != 0)
        ok = false;
    if (ok && !pointBlocks.empty()) {
        // The first block keeps its storage for the next batch of points; the fill releases
        // all blocks when it is done.
        pointBlocks.resize(1);
        pointBlocks.front().clear();
    }
    return ok;
}

template <typename PointT>
bool OctreeIntermediateNode<PointT>::flushPoints()
{
    if (!hasBufferedPoints())
        return true;
    return writeBuffered(nullptr, 0);
}

template <typename PointT>
bool OctreeIntermediateNode<PointT>::appendPoints(const PointT* points, std::size_t count)
{
    if (getBufferedPointCount() + count <= NodePointBlockSize) {
        bufferPoints(points, count);
        return true;
    }
    // The buffered points, then the new ones straight from the caller's array.
    return writeBuffered(points, count);
}

template <typename PointT>
std::uint64_t OctreeIntermediateNode<PointT>::getBufferedPointCount() const
{
    std::uint64_t count = 0;
    for (const auto& block : pointBlocks)
        count += block.size();
    return count;
}

template <typename PointT>
void OctreeIntermediateNode<PointT>::releaseBlocks()
{
    std::vector<std::vector<PointT>>().swap(pointBlocks);
}

template class OctreeIntermediateNode<BasicOctreeImportPoint>;
template class OctreeIntermediateNode<ExtendedOctreeImportPoint>;
template class OctreeIntermediateNode<StructuredOctreeImportPoint>;
template class OctreeIntermediateNode<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
