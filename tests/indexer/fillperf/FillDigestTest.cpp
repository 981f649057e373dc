// The umbrella fill must keep producing exactly the same node files and the same tree, however
// it is made faster. A fill over a few hundred thousand points (random order, points on and
// next to every cell boundary, on the far faces of the root cube and beyond it, a first staged
// file the intensity filter empties, then two more files) is reduced to digests of every node
// file's bytes and of every node's counts; the digests were taken from the plain per-point
// descent and are fixed here.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanrecords/status/ConvertProgressInfo.h"
#include "scanrecords/status/ConvertProgressUpdater.h"
#include "tests/support/indexer/IndexerTestSupport.h"
#include "platform/devtools/XVTimer.h"

namespace {

using namespace IndexerTest;
using ie::BasicOctreeImportPoint;
using ie::ExtendedOctreeImportPoint;

class Digest {
public:
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            mHash ^= p[i];
            mHash *= 1099511628211ULL;
        }
    }
    template <typename T>
    void value(const T& v)
    {
        bytes(&v, sizeof(T));
    }
    void text(const std::wstring& s)
    {
        const std::string utf8 = fd::toUtf8(s);
        value(static_cast<std::uint64_t>(utf8.size()));
        bytes(utf8.data(), utf8.size());
    }
    void box(const fd::XVBox& b)
    {
        for (double c : {b.getMin().x, b.getMin().y, b.getMin().z, b.getMax().x, b.getMax().y, b.getMax().z})
            value(c);
    }
    std::uint64_t get() const { return mHash; }

private:
    std::uint64_t mHash = 14695981039346656037ULL;
};

std::wstring relativeTo(const std::wstring& path, const std::wstring& folder)
{
    return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

template <typename PointT>
void digestTree(const ie::OctreeIntermediateNode<PointT>* node, const std::wstring& folder, Digest& digest)
{
    digest.value(node->depth);
    digest.value(static_cast<std::uint8_t>(node->isLeaf));
    digest.value(node->pointCount);
    digest.value(node->color);
    digest.value(node->normalIndex);
    digest.value(node->classWord);
    digest.box(node->bounds);
    digest.box(node->cube);
    digest.text(relativeTo(node->nodeFileName, folder));
    for (const auto* child : node->children) {
        digest.value(static_cast<std::uint8_t>(child != nullptr));
        if (child != nullptr)
            digestTree(child, folder, digest);
    }
}

struct FillDigests {
    std::uint64_t tree = 0;
    std::uint64_t files = 0;
    std::uint64_t leaves = 0;
    std::uint64_t rootCount = 0;
    double readStageProgress = 0.0;
    // Cell boundaries that some staged point lands on exactly.
    std::size_t exactBoundaries = 0;
};

// Cell boundaries along one axis of the root cube, as the descent computes them, down to
// the leaf level.
void collectBoundaries(double lo, double hi, double bound, std::vector<double>& out)
{
    out.push_back(lo);
    out.push_back(hi);
    if (hi - lo <= bound)
        return;
    const double centre = (lo + hi) * 0.5;
    collectBoundaries(lo, centre, bound, out);
    collectBoundaries(centre, hi, bound, out);
}

// World coordinates whose octree coordinates (the world one minus the offset) straddle v as
// closely as the offset allows: the last one below v, the first one at or above it (v itself
// when it can be reached) and the one after. Tells whether v itself was reached.
bool worldCandidates(double v, double offset, std::vector<double>& out)
{
    double w = v + offset;
    for (int step = 0; step < 64 && w - offset < v; ++step)
        w = std::nextafter(w, INFINITY);
    for (int step = 0; step < 64 && std::nextafter(w, -INFINITY) - offset >= v; ++step)
        w = std::nextafter(w, -INFINITY);
    out.push_back(std::nextafter(w, -INFINITY));
    out.push_back(w);
    out.push_back(std::nextafter(w, INFINITY));
    return w - offset == v;
}

template <typename PointT>
void shuffle(std::vector<PointT>& points, UniformSource& random)
{
    for (std::size_t i = points.size(); i > 1; --i) {
        const auto j = static_cast<std::size_t>(random.next() * static_cast<double>(i));
        std::swap(points[i - 1], points[std::min(j, i - 1)]);
    }
}

template <typename PointT>
PointT randomRecord(UniformSource& random, double x, double y, double z)
{
    PointT p{};
    p.position = fd::XVVector3T<double>(x, y, z);
    p.normalIndex = static_cast<std::uint16_t>(random.next() * 65536.0);
    p.segmentId = static_cast<std::uint16_t>(random.next() * 65536.0);
    p.color = fd::XVVector4T<unsigned char>(
        static_cast<unsigned char>(random.next() * 256.0), static_cast<unsigned char>(random.next() * 256.0),
        static_cast<unsigned char>(random.next() * 256.0), static_cast<unsigned char>(random.next() * 256.0));
    p.intensity = static_cast<float>(random.next());
    p.classification = static_cast<std::uint8_t>(random.next() * 256.0);
    p.reserved[0] = static_cast<std::uint8_t>(random.next() * 256.0);
    p.reserved[1] = static_cast<std::uint8_t>(random.next() * 256.0);
    p.primitiveClassification = static_cast<std::uint8_t>(random.next() * 256.0);
    if constexpr (std::is_same_v<PointT, ExtendedOctreeImportPoint>)
        p.timestamp = random.next() * 1e6;
    return p;
}

struct Variant {
    fd::XVBox bound;
    fd::XVScanFormat format;
    float minIntensityPercent;
};

template <typename PointT>
void configure(ScanSetup& setup, const Variant& variant)
{
    setup.status->scanFormat = variant.format;
    setup.status->normalizeIntensity = true;
    setup.scan.minIntensity = variant.minIntensityPercent;
}

template <typename PointT>
FillDigests runFill(const Variant& variant)
{
    using Indexer = ie::PointCloudIndexer<PointT>;
    using Access = ie::PointCloudIndexerTestAccess<PointT>;
    const fd::XVVector3T<double> lo = variant.bound.getMin();
    const fd::XVVector3T<double> hi = variant.bound.getMax();
    const fd::XVVector3T<double> centre = variant.bound.getCenter();
    const double offset[3] = {centre.x, centre.y, centre.z};

    // The root cube and the leaf bound of this scan, from a fill of one point.
    fd::XVBox rootCube;
    double leafBound = 0.0;
    {
        TempDir probeRoot;
        ScanSetup probe(probeRoot, L"probe", variant.bound, sizeof(PointT));
        configure<PointT>(probe, variant);
        probe.stage(std::vector<PointT>{makePoint<PointT>(centre.x, centre.y, centre.z, 0.9f)});
        Indexer indexer;
        indexer.setInput(probe.status, probe.scan);
        std::wstring log;
        EXPECT_TRUE(Access::generate(indexer, log));
        rootCube = indexer.getRootNode()->cube;
        leafBound = indexer.getUmbrellaLeafBound();
    }

    UniformSource random(20261226);
    std::vector<double> axisValues[3];
    std::size_t exactBoundaries = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double rlo = axis == 0 ? rootCube.getMin().x : (axis == 1 ? rootCube.getMin().y : rootCube.getMin().z);
        const double rhi = axis == 0 ? rootCube.getMax().x : (axis == 1 ? rootCube.getMax().y : rootCube.getMax().z);
        std::vector<double> boundaries;
        collectBoundaries(rlo, rhi, leafBound, boundaries);
        // Beyond the root cube on both sides, and the scan bounds' own faces.
        boundaries.push_back(rlo * 1.5);
        boundaries.push_back(rhi * 1.5);
        const double blo = axis == 0 ? lo.x : (axis == 1 ? lo.y : lo.z);
        const double bhi = axis == 0 ? hi.x : (axis == 1 ? hi.y : hi.z);
        boundaries.push_back(blo - offset[axis]);
        boundaries.push_back(bhi - offset[axis]);
        for (double b : boundaries)
            exactBoundaries += worldCandidates(b, offset[axis], axisValues[axis]) ? 1 : 0;
        axisValues[axis].push_back(blo);
        axisValues[axis].push_back(bhi);
    }
    const auto pick = [&](int axis) {
        const auto& values = axisValues[axis];
        return values[std::min(values.size() - 1, static_cast<std::size_t>(random.next() * values.size()))];
    };
    const auto uniform = [&](int axis) {
        const double a = axis == 0 ? lo.x : (axis == 1 ? lo.y : lo.z);
        const double b = axis == 0 ? hi.x : (axis == 1 ? hi.y : hi.z);
        return a + (b - a) * random.next();
    };

    TempDir root;
    ScanSetup setup(root, L"fill", variant.bound, sizeof(PointT));
    configure<PointT>(setup, variant);

    // First file: every point below the intensity filter when there is one.
    std::vector<PointT> first;
    for (int i = 0; i < 3000; ++i) {
        PointT p = randomRecord<PointT>(random, uniform(0), uniform(1), uniform(2));
        p.intensity = 0.02f;
        first.push_back(p);
    }
    setup.stage(first);

    // Second file: uniformly random points in random order.
    std::vector<PointT> second;
    for (int i = 0; i < 200000; ++i)
        second.push_back(randomRecord<PointT>(random, uniform(0), uniform(1), uniform(2)));
    setup.stage(second);

    // Third file: boundary points mixed with random ones.
    std::vector<PointT> third;
    for (int i = 0; i < 60000; ++i)
        third.push_back(randomRecord<PointT>(random, uniform(0), uniform(1), uniform(2)));
    for (int axis = 0; axis < 3; ++axis) {
        for (double v : axisValues[axis]) {
            for (int k = 0; k < 8; ++k) {
                double c[3] = {uniform(0), uniform(1), uniform(2)};
                c[axis] = v;
                third.push_back(randomRecord<PointT>(random, c[0], c[1], c[2]));
            }
        }
    }
    for (int i = 0; i < 40000; ++i)
        third.push_back(randomRecord<PointT>(random, pick(0), pick(1), pick(2)));
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : {fd::XVVector3T<double>(inf, -inf, inf), fd::XVVector3T<double>(-inf, inf, 0.0),
                          fd::XVVector3T<double>(1e300, -1e300, 1e300), fd::XVVector3T<double>(-0.0, -0.0, -0.0),
                          fd::XVVector3T<double>(std::nan(""), centre.y, centre.z),
                          fd::XVVector3T<double>(centre.x, std::nan(""), std::nan(""))})
        third.push_back(randomRecord<PointT>(random, c.x, c.y, c.z));
    shuffle(third, random);
    setup.stage(third);

    ie::ConvertProgressInfo info;
    fd::XVTimer timer;
    double weights[22] = {};
    weights[ie::IMPORT_STAGE_READ_TEMP_POINTS] = 50.0;
    weights[ie::IMPORT_STAGE_SPLIT_UMBRELLA_LEAVES] = 50.0;
    info.initializePercent(weights[0], weights[1], weights[2], weights[3], weights[4], weights[5], weights[6],
                           weights[7], weights[8], weights[9], weights[10], weights[11], weights[12], weights[13],
                           weights[14], weights[15], weights[16], weights[17], weights[18], weights[19], weights[21]);
    ie::ConvertProgressUpdater updater(info, timer, {});

    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    indexer.setConvertProgressUpdater(&updater);
    std::wstring log;
    FillDigests result;
    result.exactBoundaries = exactBoundaries;
    EXPECT_TRUE(Access::generate(indexer, log)) << fd::toUtf8(log);
    if (indexer.getRootNode() == nullptr)
        return result;
    result.readStageProgress = info.stageProgress(ie::IMPORT_STAGE_READ_TEMP_POINTS);

    for (const std::wstring& staged : setup.status->tempPointFiles)
        EXPECT_FALSE(fd::XVFileSystem::exists(staged));

    const std::wstring folder = setup.status->tempFolder;
    Digest tree;
    digestTree(indexer.getRootNode(), folder, tree);
    tree.value(setup.status->octreeOffset);
    tree.value(setup.status->translation);
    tree.value(indexer.getUmbrellaLeafBound());
    result.tree = tree.get();

    Digest files;
    std::uint64_t leaves = 0;
    for (const auto& chunk : indexer.getUmbrellaLeafList()) {
        for (const auto* leaf : chunk) {
            ++leaves;
            files.text(relativeTo(leaf->nodeFileName, folder));
            std::FILE* file = std::fopen(fd::toUtf8(leaf->nodeFileName).c_str(), "rb");
            EXPECT_NE(file, nullptr);
            if (file == nullptr)
                continue;
            std::vector<char> bytes(1 << 16);
            std::uint64_t size = 0;
            for (std::size_t got; (got = std::fread(bytes.data(), 1, bytes.size(), file)) > 0;) {
                files.bytes(bytes.data(), got);
                size += got;
            }
            std::fclose(file);
            EXPECT_EQ(size, leaf->pointCount * sizeof(PointT));
        }
    }
    EXPECT_EQ(filesWithExtension(folder, L".temp11").size(), leaves);
    result.files = files.get();
    result.leaves = leaves;
    result.rootCount = indexer.getRootNode()->pointCount;
    return result;
}

std::string hex(std::uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%016llxULL", static_cast<unsigned long long>(v));
    return text;
}

// 40-byte records with colour and intensities; the intensity filter drops the first file
// whole and about a tenth of the rest.
TEST(FillDigest, FilteredScanWithBoundaryPointsGivesTheRecordedNodeFilesAndTree)
{
    const Variant variant{cubeBox(-13.25, 86.75), fd::XVScanFormat(true, false, true), 10.0f};
    const FillDigests d = runFill<BasicOctreeImportPoint>(variant);
    EXPECT_EQ(d.exactBoundaries, 171u);
    EXPECT_EQ(d.leaves, 4081u);
    EXPECT_EQ(d.rootCount, 273890u);
    EXPECT_NEAR(d.readStageProgress, 50.0, 1e-9);
    EXPECT_EQ(d.tree, 0x9cd73a4eb0e04d8aULL) << hex(d.tree);
    EXPECT_EQ(d.files, 0x07468cad1ebc1cc8ULL) << hex(d.files);
}

// 48-byte records without colour or intensities (alpha from height, copied into RGB), no
// filter, a bound off the origin with an odd size.
TEST(FillDigest, HeightColouredWideRecordsGiveTheRecordedNodeFilesAndTree)
{
    const Variant variant{
        fd::XVBox(fd::XVVector3T<double>(1003.7, -2.1, 17.3), fd::XVVector3T<double>(1047.2, 39.9, 58.15)),
        fd::XVScanFormat(false, false, false), 0.0f};
    const FillDigests d = runFill<ExtendedOctreeImportPoint>(variant);
    EXPECT_EQ(d.exactBoundaries, 113u);
    EXPECT_EQ(d.leaves, 4086u);
    EXPECT_EQ(d.rootCount, 307806u);
    EXPECT_NEAR(d.readStageProgress, 50.0, 1e-9);
    EXPECT_EQ(d.tree, 0xbb0c345ce38f2a93ULL) << hex(d.tree);
    EXPECT_EQ(d.files, 0x924a66dfb7f8e651ULL) << hex(d.files);
}

} // namespace
