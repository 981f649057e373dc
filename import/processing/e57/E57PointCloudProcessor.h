#pragma once
// Scan processor that reads an E57 file directly, without a point source: the file's scans
// that stand at one origin (pose translations equal within 1e-5 per axis) form a group, and
// each group is staged in one pass, with the pose rotation applied to the points and the
// pose translation left in the status record. Stages Basic records. A host constructs it,
// attaches the status and scan records (the scan record's filePath is the E57 file) and the
// progress updater, then calls processScan.
//
// Each group restarts the status record's staging (its list of temporary point files and
// its point count), so afterwards the record describes the last group. When the file holds
// more than one group, every group stages under a stem of its own ("<scan>_<n>", n counted
// from 1), so no group's files overwrite another's; getOriginGroupResults tells which files
// each group left.

#include "scanrecords/points/ImportPoints.h"
#include "import/processing/PointCloudProcessorImplBase.h"
#include "platform/foundation/XVVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Oravex::E57 {
class Reader;
}

namespace Velmora::Oravex::ImportExport {

class E57PointCloudProcessor : public PointCloudProcessorImplBase<BasicOctreeImportPoint> {
public:
    // What one origin group left after the point pass.
    struct OriginGroupResult {
        std::vector<std::int32_t> scanIndices;
        std::vector<std::wstring> tempPointFiles;
        std::uint64_t pointCount = 0;
        Foundation::XVVector3T<double> translation; // the pose translation of the group
        std::wstring outputFileName;                // "<output without .xvs>_<n>.xvs"
    };

    E57PointCloudProcessor();
    ~E57PointCloudProcessor() override;

    // The base's step, then source kind 134 and a terrestrial scan.
    void initImportData(ImportStatusData& data) override;
    ErrorCode preParse(std::wstring& message) override;
    ErrorCode parsePoints(std::wstring& message) override;
    ErrorCode processRangeImage(std::wstring& message) override;
    ErrorCode postParse(std::wstring& message) override;

    // 300.0 whatever the file; clears scanner when the file's first scan header reads.
    static double getMaxRange(std::wstring& file, std::wstring& scanner);

    // The scans grouped by origin, as preParse found them.
    const std::vector<std::vector<int>>& getOriginGroups() const { return originGroups; }
    // One entry per group that parsePoints finished, in group order.
    const std::vector<OriginGroupResult>& getOriginGroupResults() const { return mGroupResults; }

private:
    // The pose translation of every scan of the file; empty when any header fails to read.
    std::vector<Foundation::XVVector3T<double>> getAllScanTransforms();
    // Groups scan indices whose translations agree within 1e-5 in x, y and z: groups in the
    // order of their first scan, indices ascending inside a group.
    std::vector<std::vector<int>> getScanIdWithSameOrigins(
        const std::vector<Foundation::XVVector3T<double>>& translations);
    ErrorCode stageScan(const E57::Reader& reader, int scanIndex, std::uint64_t fileBytes, bool& groupColour,
                        bool& groupIntensity, std::wstring& message);

    std::vector<std::vector<int>> originGroups;
    std::vector<OriginGroupResult> mGroupResults;
};

} // namespace Velmora::Oravex::ImportExport
