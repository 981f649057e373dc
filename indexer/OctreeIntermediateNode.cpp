#include "indexer/OctreeIntermediateNode.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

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
bool OctreeIntermediateNode<PointT>::appendSpans(const PointSpan* spans, std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += spans[i].count;
    if (getBufferedPointCount() + total <= NodePointBlockSize) {
        for (std::size_t i = 0; i < count; ++i)
            bufferPoints(spans[i].points, spans[i].count);
        return true;
    }
    // The buffered blocks, then the spans straight from the caller's arrays, as one append.
    std::vector<iovec> pieces;
    pieces.reserve(pointBlocks.size() + count);
    for (const auto& block : pointBlocks)
        if (!block.empty())
            pieces.push_back({const_cast<PointT*>(block.data()), block.size() * sizeof(PointT)});
    for (std::size_t i = 0; i < count; ++i)
        if (spans[i].count > 0)
            pieces.push_back({const_cast<PointT*>(spans[i].points), spans[i].count * sizeof(PointT)});
    // As fopen's "ab": created with the default permissions when missing, every write at the end.
    const int file = ::open(Foundation::toUtf8(nodeFileName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (file < 0)
        return false;
    bool ok = true;
    std::size_t next = 0;
    while (ok && next < pieces.size()) {
        const int batch = static_cast<int>(std::min<std::size_t>(pieces.size() - next, IOV_MAX));
        const ssize_t written = ::writev(file, pieces.data() + next, batch);
        if (written < 0) {
            ok = errno == EINTR;
            continue;
        }
        // A short write resumes inside the piece it stopped in.
        std::size_t left = static_cast<std::size_t>(written);
        while (left > 0 && next < pieces.size()) {
            if (left >= pieces[next].iov_len) {
                left -= pieces[next].iov_len;
                ++next;
            } else {
                pieces[next].iov_base = static_cast<char*>(pieces[next].iov_base) + left;
                pieces[next].iov_len -= left;
                left = 0;
            }
        }
        if (written == 0 && next < pieces.size())
            ok = false;
    }
    if (::close(file) != 0)
        ok = false;
    if (ok && !pointBlocks.empty()) {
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
