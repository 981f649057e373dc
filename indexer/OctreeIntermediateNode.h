#pragma once
// A node of the umbrella octree, the coarse octree that the indexer lays over a whole scan.
// Every node counts the points that passed through it (bounds, running colour, last normal and
// class word); a leaf also buffers its points in blocks and appends them to its node file
// (".temp11": raw PointT records, no header, no count). The leaf conversion later stores the
// counts of the leaf's voxel octree here, and the merge writes the node as a scan-file record.
// Owned by its parent (the root by the indexer); used by one thread at a time.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "scanrecords/points/ImportPoints.h"
#include "indexer/IndexerConstants.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::ImportExport {

template <typename PointT>
class OctreeIntermediateNode {
public:
    // The root: no parent, depth 0.
    OctreeIntermediateNode();
    // A child of parent, one level deeper; the caller stores it in the parent's slot.
    explicit OctreeIntermediateNode(OctreeIntermediateNode* parent);
    // Deletes the subtree and the buffered points; the node file is left alone.
    virtual ~OctreeIntermediateNode();

    OctreeIntermediateNode(const OctreeIntermediateNode&) = delete;
    OctreeIntermediateNode& operator=(const OctreeIntermediateNode&) = delete;

    // Counts a point passing through the node: colour ((old + new) >> 1 per channel, the first
    // point's own colour), normal index and class word of the point, bounds, count.
    void addPoint(const PointT& point)
    {
        if (pointCount == 0) {
            color = point.color;
        } else {
            color.x = static_cast<std::uint8_t>((unsigned(color.x) + point.color.x) >> 1);
            color.y = static_cast<std::uint8_t>((unsigned(color.y) + point.color.y) >> 1);
            color.z = static_cast<std::uint8_t>((unsigned(color.z) + point.color.z) >> 1);
            color.w = static_cast<std::uint8_t>((unsigned(color.w) + point.color.w) >> 1);
        }
        normalIndex = point.normalIndex;
        classWord = std::uint32_t(point.classification) | (std::uint32_t(point.reserved[0]) << 8) |
                    (std::uint32_t(point.reserved[1]) << 16) | (std::uint32_t(point.primitiveClassification) << 24);
        bounds.updateBounds(point.position);
        ++pointCount;
    }

    // The running colour blend c -> (c + v) >> 1 of one channel over a run of values, kept as a
    // function of the colour before the run, exact for every start colour: for the first eight
    // values (c + sum of v_i 2^(i-1)) >> i, after that base + (c >= carry ? 1 : 0), because the
    // start colour's part has shrunk below one by then.
    class BlendRun {
    public:
        void add(unsigned value)
        {
            if (mSteps < 8) {
                mSum += value << mSteps;
                if (++mSteps == 8) {
                    mCarry = 256 - (mSum & 255);
                    mSum >>= 8;
                }
                return;
            }
            // An even sum drops the start colour's last trace.
            const unsigned sum = mSum + value;
            mSum = sum >> 1;
            mCarry = (sum & 1) != 0 ? mCarry : 256;
        }
        unsigned apply(unsigned colour) const
        {
            if (mSteps < 8)
                return (colour + mSum) >> mSteps;
            return mSum + (colour >= mCarry ? 1 : 0);
        }

    private:
        unsigned mSum = 0;
        unsigned mCarry = 256;
        unsigned mSteps = 0;
    };

    // A run of points that pass through the same nodes, summed up once: adding it to a node
    // gives what addPoint gives for each of its points in turn. The points must outlive it.
    class PointRun {
    public:
        void start(const PointT& first)
        {
            mFirst = first.color;
            mLast = &first;
            mCount = 1;
            for (BlendRun& blend : mBlends)
                blend = BlendRun();
            mMinX = mMaxX = first.position.x;
            mMinY = mMaxY = first.position.y;
            mMinZ = mMaxZ = first.position.z;
            // As updateBounds from an empty box: NaN and values beyond the largest double stay out.
            if (!(mMinX < DBL_MAX))
                mMinX = DBL_MAX;
            if (!(mMinY < DBL_MAX))
                mMinY = DBL_MAX;
            if (!(mMinZ < DBL_MAX))
                mMinZ = DBL_MAX;
            if (!(mMaxX > -DBL_MAX))
                mMaxX = -DBL_MAX;
            if (!(mMaxY > -DBL_MAX))
                mMaxY = -DBL_MAX;
            if (!(mMaxZ > -DBL_MAX))
                mMaxZ = -DBL_MAX;
        }
        void add(const PointT& point)
        {
            take(point, mBlends, mMinX, mMinY, mMinZ, mMaxX, mMaxY, mMaxZ);
            mLast = &point;
            ++mCount;
        }
        // start and add for count points in a row (at least one), kept in locals meanwhile.
        void assign(const PointT* points, std::size_t count)
        {
            start(points[0]);
            BlendRun blends[4];
            double minX = mMinX, minY = mMinY, minZ = mMinZ;
            double maxX = mMaxX, maxY = mMaxY, maxZ = mMaxZ;
            for (std::size_t i = 1; i < count; ++i)
                take(points[i], blends, minX, minY, minZ, maxX, maxY, maxZ);
            for (int c = 0; c < 4; ++c)
                mBlends[c] = blends[c];
            mMinX = minX;
            mMinY = minY;
            mMinZ = minZ;
            mMaxX = maxX;
            mMaxY = maxY;
            mMaxZ = maxZ;
            mLast = points + count - 1;
            mCount = count;
        }
        std::uint64_t count() const { return mCount; }

        void addTo(OctreeIntermediateNode& node) const
        {
            if (mCount == 0)
                return;
            // The first point's colour is the node's own when the node is new, else blended.
            unsigned start[4] = {mFirst.x, mFirst.y, mFirst.z, mFirst.w};
            if (node.pointCount != 0) {
                start[0] = (node.color.x + start[0]) >> 1;
                start[1] = (node.color.y + start[1]) >> 1;
                start[2] = (node.color.z + start[2]) >> 1;
                start[3] = (node.color.w + start[3]) >> 1;
            }
            node.color = Foundation::XVVector4T<std::uint8_t>(static_cast<std::uint8_t>(mBlends[0].apply(start[0])),
                                                              static_cast<std::uint8_t>(mBlends[1].apply(start[1])),
                                                              static_cast<std::uint8_t>(mBlends[2].apply(start[2])),
                                                              static_cast<std::uint8_t>(mBlends[3].apply(start[3])));
            node.normalIndex = mLast->normalIndex;
            node.classWord = std::uint32_t(mLast->classification) | (std::uint32_t(mLast->reserved[0]) << 8) |
                             (std::uint32_t(mLast->reserved[1]) << 16) |
                             (std::uint32_t(mLast->primitiveClassification) << 24);
            // The run's corners start from an empty box, so a corner that equals the node's
            // leaves the node's (the earlier) value, as point by point.
            const auto& lo = node.bounds.getMin();
            const auto& hi = node.bounds.getMax();
            node.bounds.setMin(Foundation::XVVector3T<double>(mMinX < lo.x ? mMinX : lo.x, mMinY < lo.y ? mMinY : lo.y,
                                                              mMinZ < lo.z ? mMinZ : lo.z));
            node.bounds.setMax(Foundation::XVVector3T<double>(mMaxX > hi.x ? mMaxX : hi.x, mMaxY > hi.y ? mMaxY : hi.y,
                                                              mMaxZ > hi.z ? mMaxZ : hi.z));
            node.pointCount += mCount;
        }

    private:
        // One point into blends and corners. As updateBounds: only a smaller (larger) value
        // replaces a corner, so NaN never does and the first of two equal values (0 and -0)
        // stays.
        static void take(const PointT& point, BlendRun* blends, double& minX, double& minY, double& minZ, double& maxX,
                         double& maxY, double& maxZ)
        {
            blends[0].add(point.color.x);
            blends[1].add(point.color.y);
            blends[2].add(point.color.z);
            blends[3].add(point.color.w);
            const double x = point.position.x;
            const double y = point.position.y;
            const double z = point.position.z;
            minX = x < minX ? x : minX;
            minY = y < minY ? y : minY;
            minZ = z < minZ ? z : minZ;
            maxX = x > maxX ? x : maxX;
            maxY = y > maxY ? y : maxY;
            maxZ = z > maxZ ? z : maxZ;
        }

        Foundation::XVVector4T<std::uint8_t> mFirst{};
        const PointT* mLast = nullptr;
        std::uint64_t mCount = 0;
        // The blends of the points after the first.
        BlendRun mBlends[4];
        double mMinX = DBL_MAX;
        double mMinY = DBL_MAX;
        double mMinZ = DBL_MAX;
        double mMaxX = -DBL_MAX;
        double mMaxY = -DBL_MAX;
        double mMaxZ = -DBL_MAX;
    };

    // Buffers a point for the node file: appended to the last block, or to a new block when
    // the last one holds NodePointBlockSize points.
    void bufferPoint(const PointT& point)
    {
        if (pointBlocks.empty() || pointBlocks.back().size() >= NodePointBlockSize)
            pointBlocks.emplace_back();
        std::vector<PointT>& block = pointBlocks.back();
        // Grow geometrically up to the block size: thousands of leaves each holding a few
        // points must not each reserve a full block.
        if (block.size() == block.capacity())
            block.reserve(std::min<std::size_t>(NodePointBlockSize, std::max<std::size_t>(64, 2 * block.capacity())));
        block.push_back(point);
    }

    // bufferPoint for count points in a row.
    void bufferPoints(const PointT* points, std::size_t count)
    {
        while (count > 0) {
            if (pointBlocks.empty() || pointBlocks.back().size() >= NodePointBlockSize)
                pointBlocks.emplace_back();
            std::vector<PointT>& block = pointBlocks.back();
            const std::size_t take = std::min(count, NodePointBlockSize - block.size());
            std::size_t capacity = block.capacity();
            while (capacity < block.size() + take)
                capacity = std::min<std::size_t>(NodePointBlockSize, std::max<std::size_t>(64, 2 * capacity));
            block.reserve(capacity);
            block.insert(block.end(), points, points + take);
            points += take;
            count -= take;
        }
    }

    // Appends the buffered blocks to the node file (created when missing) and empties them.
    // True when there was nothing to write or everything was written. When the file cannot be
    // opened or a write fails, the blocks stay buffered and the result is false; callers fail
    // their step rather than lose the points.
    bool flushPoints();

    // Adds count points after the buffered ones: buffered while they fit one block, else written
    // to the node file together with the buffered points (the buffer is then empty), so the
    // buffer never needs a second block. False when the write fails; the file may then hold
    // part of the points.
    bool appendPoints(const PointT* points, std::size_t count);
    // Appends the buffered blocks, then count points, to the node file; on success the buffer
    // is empty (the first block keeps its storage).
    bool writeBuffered(const PointT* points, std::size_t count);
    // Points in a row in a caller's array.
    struct PointSpan {
        const PointT* points = nullptr;
        std::size_t count = 0;
    };
    // appendPoints for each span in turn, leaving the same node file once flushed: buffered
    // while they all fit one block, else written with the buffered points in one gathered write
    // (the buffer is then empty). False when the write fails; the file may then hold part of
    // the points.
    bool appendSpans(const PointSpan* spans, std::size_t count);

    bool hasBufferedPoints() const { return !pointBlocks.empty() && !pointBlocks.front().empty(); }
    std::uint64_t getBufferedPointCount() const;
    void releaseBlocks();

    // The child cell of cube that holds position: its box in childCube and its octant number
    // (x = 1, y = 2, z = 4 when the coordinate is at least the centre's, so a point on a centre
    // plane goes to the upper half).
    static int getOctantBox(const Foundation::XVBox& cube, const Foundation::XVVector3T<double>& position,
                            Foundation::XVBox& childCube)
    {
        const auto& lo = cube.getMin();
        const auto& hi = cube.getMax();
        const double cx = (lo.x + hi.x) * 0.5;
        const double cy = (lo.y + hi.y) * 0.5;
        const double cz = (lo.z + hi.z) * 0.5;
        int octant = 0;
        Foundation::XVVector3T<double> mn = lo;
        Foundation::XVVector3T<double> mx = hi;
        if (position.x >= cx) {
            octant |= 1;
            mn.x = cx;
        } else {
            mx.x = cx;
        }
        if (position.y >= cy) {
            octant |= 2;
            mn.y = cy;
        } else {
            mx.y = cy;
        }
        if (position.z >= cz) {
            octant |= 4;
            mn.z = cz;
        } else {
            mx.z = cz;
        }
        childCube = Foundation::XVBox(mn, mx);
        return octant;
    }
    // The octant number alone, as getOctantBox gives it.
    static int getOctant(const Foundation::XVBox& cube, const Foundation::XVVector3T<double>& position)
    {
        const auto& lo = cube.getMin();
        const auto& hi = cube.getMax();
        return (position.x >= (lo.x + hi.x) * 0.5 ? 1 : 0) | (position.y >= (lo.y + hi.y) * 0.5 ? 2 : 0) |
               (position.z >= (lo.z + hi.z) * 0.5 ? 4 : 0);
    }

    // Edge of the node's cube along x.
    double getEdge() const { return cube.getMax().x - cube.getMin().x; }

    // Fields touched by every point that passes through the node come first.
    OctreeIntermediateNode* parent = nullptr;
    // Owned children by octant; null until created.
    std::array<OctreeIntermediateNode*, 8> children{};
    // The node's octree cell.
    Foundation::XVBox cube;
    std::uint32_t depth = 0;
    bool isLeaf = false;
    // Points that passed through the node (for a leaf: the records its node file holds).
    std::uint64_t pointCount = 0;
    Foundation::XVVector4T<std::uint8_t> color{};
    std::uint16_t normalIndex = 0;
    // Set by the merge's linearisation: bit i for each existing child i.
    std::uint16_t childMask = 0;
    // Classification byte of the last point with the three bytes after it (little-endian).
    std::uint32_t classWord = 0;
    // Set by the linearisation for an interior node: its first child's position in the next
    // depth's level list.
    std::int32_t firstChildIndex = -1;
    // Index of the leaf's record among the leaf records of the scan file.
    std::uint32_t leafRecordIndex = 0xFFFFFFFFu;
    // Box of every point that passed through the node.
    Foundation::XVBox bounds;
    // Points buffered for the node file, in blocks of at most NodePointBlockSize.
    std::vector<std::vector<PointT>> pointBlocks;
    // A leaf's node file; emptied when the leaf is split.
    std::wstring nodeFileName;

    // Scratch of the batched fill: the batch that last touched the leaf, and the leaf's place
    // among that batch's leaves.
    std::uint64_t fillBatch = 0;
    std::uint32_t fillSlot = 0;

    // Counts of the voxel octree built for a leaf, stored by the leaf conversion. Kept last,
    // away from the fields that every point passing through the node touches.
    std::uint32_t interiorNodeCounts[UmbrellaLevelCount] = {};
    std::uint32_t leafNodeCounts[UmbrellaLevelCount] = {};
    std::uint32_t keptPointCount = 0;
    std::uint32_t nodeDataSize = 0;
    std::uint32_t levelCount = 0;
};

extern template class OctreeIntermediateNode<BasicOctreeImportPoint>;
extern template class OctreeIntermediateNode<ExtendedOctreeImportPoint>;
extern template class OctreeIntermediateNode<StructuredOctreeImportPoint>;
extern template class OctreeIntermediateNode<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
