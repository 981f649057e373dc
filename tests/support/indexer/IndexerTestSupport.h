#pragma once
// Shared helpers of the indexer tests: access to the indexer's private steps, scratch folders,
// staged point files and status records set up the way the import stage leaves them.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanrecords/filters/NullFilter.h"
#include "indexer/PointCloudIndexer.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVUnicode.h"
#include "TempFolder.h"

namespace Velmora::Oravex::ImportExport {

template <typename PointT>
struct PointCloudIndexerTestAccess {
    using Indexer = PointCloudIndexer<PointT>;
    using Node = OctreeIntermediateNode<PointT>;

    static bool generate(Indexer& indexer, std::wstring& log) { return indexer.generateUmbrellaOctree(log); }
    static bool splitCrowded(Indexer& indexer, std::wstring& log) { return indexer.splitCrowdedLeaves(log); }
    static void prepare(const Indexer& indexer, PointT& point) { indexer.prepareStagedPoint(point); }
    static bool estimate(Indexer& indexer, double& spacing) { return indexer.estimateAverageDistant(spacing); }
    static std::wstring nodeName(const Indexer& indexer) { return indexer.getNodeName(); }
    static const Data::PanoramicPoint* panoPoint(const Indexer& indexer, std::shared_ptr<Engine::PanoRangeImage> pano,
                                                 std::uint64_t column, std::uint64_t row)
    {
        return indexer.getPanoPoint(std::move(pano), column, row);
    }

    // Adds points (octree coordinates, staged alpha applied) to the tree the way the fills do,
    // in batches of the given sizes (the last size repeats), with the leaves that hold a full
    // block writing it out on the way.
    static bool batchFill(Indexer& indexer, const std::vector<PointT>& points, const std::vector<std::size_t>& sizes)
    {
        typename Indexer::StagedFillState fast;
        indexer.prepareFillState(fast);
        std::vector<std::uint64_t> keys(points.size(), 0);
        for (std::size_t i = 0; i < points.size(); ++i)
            keys[i] = fast.locator.isValid() ? fast.locator.cellKey(points[i].position) : 0;
        std::size_t done = 0;
        for (std::size_t b = 0; done < points.size(); ++b) {
            const std::size_t size =
                std::min(points.size() - done, std::max<std::size_t>(1, sizes[std::min(b, sizes.size() - 1)]));
            if (!indexer.addLocatedBatch(points.data() + done, keys.data() + done, size, fast))
                return false;
            done += size;
        }
        return true;
    }
    // The same points one by one through the plain descent.
    static bool descentFill(Indexer& indexer, const std::vector<PointT>& points)
    {
        for (const PointT& point : points) {
            if (!indexer.addPointToUmbrellaTree(point))
                return false;
        }
        return true;
    }
    static bool hasCellLocator(const Indexer& indexer)
    {
        typename Indexer::StagedFillState fast;
        indexer.prepareFillState(fast);
        return fast.locator.isValid();
    }

    // Leaf conversion and merge steps; replaceRoot hands the indexer a tree built by the test
    // (its leaf list emptied, for the test to fill).
    static bool convertLeaves(Indexer& indexer, std::wstring& log, double minDistance)
    {
        return indexer.convertUmbrellaOctreeLeafNodes(log, minDistance);
    }
    static std::int64_t linearizeUmbrella(Indexer& indexer) { return indexer.linearizeUmbrellaOctree(); }
    static void replaceRoot(Indexer& indexer, Node* root)
    {
        delete indexer.mRoot;
        indexer.mRoot = root;
        indexer.mLeafList.clear();
    }

    // Replaces the tree by a root over cube and one chain of nodes down to a leaf at depth
    // (the chain follows the first point), whose node file holds points.
    static Node* makeLeafAtDepth(Indexer& indexer, const Foundation::XVBox& cube, std::uint32_t depth,
                                 const std::vector<PointT>& points)
    {
        delete indexer.mRoot;
        indexer.mRoot = new Node();
        indexer.mRoot->cube = cube;
        indexer.mLeafList.clear();
        indexer.mLeafCount = 0;
        indexer.mSplitFileCounter = 0;
        indexer.mNodeFilePrefix = indexer.getTempFolder() + indexer.getNodeName();
        Node* node = indexer.mRoot;
        while (node->depth < depth) {
            Foundation::XVBox childCube;
            const int octant = Node::getOctantBox(node->cube, points.front().position, childCube);
            Node* child = new Node(node);
            node->children[octant] = child;
            child->cube = childCube;
            node = child;
        }
        node->isLeaf = true;
        node->nodeFileName = indexer.makeNodeFileName(FillLeafFileTag, 0);
        indexer.appendLeaf(node);
        for (const PointT& point : points) {
            node->addPoint(point);
            node->bufferPoint(point);
        }
        EXPECT_TRUE(node->flushPoints());
        return node;
    }
};

} // namespace Velmora::Oravex::ImportExport

namespace IndexerTest {

namespace ie = Velmora::Oravex::ImportExport;
namespace fd = Velmora::Oravex::Foundation;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    const std::wstring& path() const { return mPath; }
    std::wstring file(const std::wstring& name) const { return fd::XVFileSystem::combine(mPath, name).getWString(); }

private:
    xvtest::TempFolder mFolder{"indexer"};
    std::wstring mPath = mFolder.wpath();
};

// A whole file's bytes; empty when it cannot be opened.
inline std::vector<char> fileBytes(const std::wstring& path)
{
    std::vector<char> bytes;
    std::FILE* file = std::fopen(fd::toUtf8(path).c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char piece[1 << 14];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof(piece), file)) > 0;)
        bytes.insert(bytes.end(), piece, piece + got);
    std::fclose(file);
    return bytes;
}

// A staged point file: the 64-bit record count, then the records.
template <typename PointT>
void writeStagedFile(const std::wstring& path, const std::vector<PointT>& points)
{
    std::FILE* file = std::fopen(fd::toUtf8(path).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::uint64_t count = points.size();
    std::fwrite(&count, sizeof(count), 1, file);
    if (!points.empty())
        std::fwrite(points.data(), sizeof(PointT), points.size(), file);
    std::fclose(file);
}

inline std::vector<std::wstring> filesWithExtension(const std::wstring& folder, const std::wstring& extension)
{
    std::vector<std::wstring> found;
    for (const fd::XVString& entry : fd::XVFileSystem::list(folder, true)) {
        const std::wstring& path = entry.getWString();
        if (path.size() >= extension.size() &&
            path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
            found.push_back(path);
    }
    return found;
}

inline std::int64_t totalFileSize(const std::vector<std::wstring>& files)
{
    std::int64_t total = 0;
    for (const std::wstring& path : files)
        total += fd::XVFileSystem::fileSize(path);
    return total;
}

// The status and scan records of an unstructured scan as the import stage leaves them:
// its own temporary folder under root, output into root, staged files listed, status 100011.
struct ScanSetup {
    std::shared_ptr<ie::ImportStatusData> status = std::make_shared<ie::ImportStatusData>();
    ie::ScanImportData scan;

    ScanSetup(const TempDir& root, const std::wstring& name, const fd::XVBox& bound, std::uint64_t recordSize)
    {
        EXPECT_TRUE(status->setTempFolder(root.path()));
        status->setOutputFolder(root.path());
        status->bound = bound;
        status->pointRecordSize = recordSize;
        status->status = fd::StatusImporting;
        status->pointFilter = std::make_shared<ie::NullFilter>();
        status->scanFormat = fd::XVScanFormat(true, false, true);
        status->minIntensity = 0.0f;
        status->maxIntensity = 1.0f;
        status->scanSourceType = 2;
        scan.scanName = name;
    }

    // Stages the points as the next staged file of the scan (in its temporary folder).
    template <typename PointT>
    std::wstring stage(const std::vector<PointT>& points)
    {
        const std::wstring path =
            fd::XVFileSystem::combine(
                status->tempFolder, scan.scanName + L"_" + std::to_wstring(status->tempPointFiles.size()) + L".temp05")
                .getWString();
        writeStagedFile(path, points);
        status->tempPointFiles.push_back(path);
        status->tempPointFileCount = status->tempPointFiles.size();
        status->pointCount += points.size();
        return path;
    }
};

inline fd::XVBox cubeBox(double lo, double hi)
{
    return fd::XVBox(fd::XVVector3T<double>(lo, lo, lo), fd::XVVector3T<double>(hi, hi, hi));
}

template <typename PointT>
PointT makePoint(double x, double y, double z, float intensity = 0.5f)
{
    PointT point{};
    point.position = fd::XVVector3T<double>(x, y, z);
    point.intensity = intensity;
    point.color = fd::XVVector4T<unsigned char>(10, 20, 30, 0);
    return point;
}

// A small deterministic generator of uniform doubles in [0, 1).
class UniformSource {
public:
    explicit UniformSource(std::uint64_t seed) : mState(seed) {}
    double next()
    {
        mState = mState * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(mState >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::uint64_t mState;
};

} // namespace IndexerTest
