/*
 * Builds a point tree by hand so that leaf conversion and merging can be tested without running
 * the fill that normally precedes them. A test creates a StagedScan, calls stageLeaves, then
 * convert, then merge, and inspects the result as raw bytes or through the xvs reader. One
 * StagedScan ties together the folder, the records, the indexer and the leaf pointers, so they
 * live and die as a unit. The free functions supply repeatable input and reduce a parsed file to
 * values that an assertion can compare.
 */
#pragma once
// Scans staged as umbrella leaves for the leaf-conversion and merge tests: a tree of uniform
// depth over a cube, its leaves' node files written the way the umbrella fill writes them, and
// an indexer bound to the scan's status and scan records.

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/indexer/IndexerTestSupport.h"
#include "xvs/XvsTestReader.h"

namespace ScanFileTest {

namespace ie = Velmora::Oravex::ImportExport;
namespace fd = Velmora::Oravex::Foundation;
using IndexerTest::TempDir;

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<std::uint8_t> readBytes(const std::wstring& path)
{
    std::ifstream in(fd::XVString(path).getString(), std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes)
{
    // Old contents are dropped, so writing back a shortened copy leaves no stale tail.
    std::ofstream out(fd::XVString(path).getString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string narrow(const std::wstring& path) { return fd::XVString(path).getString(); }

template <typename PointT>
struct StagedScan {
    using Indexer = ie::PointCloudIndexer<PointT>;
    using Node = ie::OctreeIntermediateNode<PointT>;
    using Access = ie::PointCloudIndexerTestAccess<PointT>;

    // Declared first because setup is constructed from it, and so destroyed last: the indexer is
    // gone before the folder is removed.
    TempDir root;
    IndexerTest::ScanSetup setup;
    std::unique_ptr<Indexer> indexer = std::make_unique<Indexer>();
    // Borrowed pointers into the indexer's tree, in creation order.
    std::vector<Node*> leaves;

    explicit StagedScan(const fd::XVBox& bound) : setup(root, L"scan", bound, sizeof(PointT))
    {
        setup.status->scanFormat = fd::XVScanFormat(true, false, true);
        setup.scan.computeNormals = false;
    }

    // Sorts the points into a tree whose leaves all lie at `depth` below a root over cube and
    // writes every leaf's node file; leaves go into the leaf list in creation order, in chunks
    // of chunkSize.
    void stageLeaves(const fd::XVBox& cube, std::uint32_t depth, const std::vector<PointT>& points,
                     std::size_t chunkSize = ie::UmbrellaLeafChunkSize)
    {
        // Nothing goes through ScanSetup::stage here, so the count it would have added up is set
        // directly.
        setup.status->pointCount = points.size();
        indexer->setInput(setup.status, setup.scan);
        Node* top = new Node();
        top->cube = cube;
        // The indexer deletes its previous tree and takes over top. Pointers already in leaves
        // would dangle, so stage each StagedScan only once.
        Access::replaceRoot(*indexer, top);
        auto& list = indexer->getUmbrellaLeafList();
        for (const PointT& point : points) {
            Node* node = top;
            // Every node on the path, root and leaf included, gets the point through addPoint;
            // only the leaf also buffers it.
            node->addPoint(point);
            // Needs a depth of at least 1: at 0 the loop never runs and the root is neither marked
            // as a leaf nor listed.
            while (node->depth < depth) {
                fd::XVBox childCube;
                const int octant = Node::getOctantBox(node->cube, point.position, childCube);
                // Children appear on demand, so an octant without points stays null and every leaf
                // has at least one point.
                if (node->children[octant] == nullptr) {
                    Node* child = new Node(node);
                    child->cube = childCube;
                    node->children[octant] = child;
                    if (child->depth == depth) {
                        child->isLeaf = true;
                        // The number is taken before the push below, which keeps names unique: the
                        // first leaf gets scan_inter2_00.temp11, the eleventh
                        // scan_inter2_010.temp11.
                        child->nodeFileName =
                            indexer->getTempFolder() + L"scan_inter2_0" + std::to_wstring(leaves.size()) + L".temp11";
                        leaves.push_back(child);
                        // A new chunk starts once the last one is full: five leaves with a
                        // chunkSize of 2 give chunks of 2, 2 and 1.
                        if (list.empty() || list.back().size() >= chunkSize)
                            list.emplace_back();
                        list.back().push_back(child);
                    }
                }
                node = node->children[octant];
                node->addPoint(point);
            }
            node->bufferPoint(point);
        }
        // A failed flush marks the test as failed but does not end the loop, so the other leaves
        // are still flushed.
        for (Node* leaf : leaves)
            EXPECT_TRUE(leaf->flushPoints());
    }

    bool convert(std::wstring& log)
    {
        return Access::convertLeaves(*indexer, log, indexer->getMinDistanceBetweenPoints());
    }
    bool merge(std::wstring& log) { return indexer->mergeIntermediateFiles(log); }
    std::wstring tempFolder() const { return setup.status->tempFolder; }
    std::wstring output() const { return indexer->getOutputFileName(); }
    std::wstring tempOutput() const { return indexer->getTempOutputFileName(); }
};

template <typename PointT>
std::vector<PointT> randomPoints(std::size_t count, double lo, double hi, std::uint64_t seed)
{
    IndexerTest::UniformSource random(seed);
    std::vector<PointT> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PointT p = IndexerTest::makePoint<PointT>(lo + (hi - lo) * random.next(), lo + (hi - lo) * random.next(),
                                                  lo + (hi - lo) * random.next());
        // The index marks each point so that it can be recognised after reordering. It wraps at
        // 65536, so larger sets repeat ids.
        p.segmentId = static_cast<std::uint16_t>(i);
        p.classification = static_cast<std::uint8_t>(i % 3);
        // Only point types that have a timestamp get one; it holds the index without the wrap.
        if constexpr (requires { p.timestamp; })
            p.timestamp = static_cast<double>(i);
        points.push_back(p);
    }
    return points;
}

inline std::vector<std::uint32_t> blockKinds(const xvs_test::XvsFile& file)
{
    std::vector<std::uint32_t> kinds;
    for (const auto& entry : file.directory)
        kinds.push_back(entry.kind);
    return kinds;
}

// Comparing the result with an empty string makes a failing test print the reader's first message.
inline std::string firstProblem(const xvs_test::XvsFile& file)
{
    return file.problems.empty() ? std::string() : file.problems.front();
}

} // namespace ScanFileTest
