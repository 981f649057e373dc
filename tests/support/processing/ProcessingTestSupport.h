#pragma once
// Fakes and helpers for the processor tests: in-memory point sources, a fresh temporary folder,
// a reader of staged point files written from the file layout (not from the writer's code).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scanrecords/points/ImportPoints.h"
#include "scanrecords/status/ConvertProgressInfo.h"
#include "scanrecords/status/ConvertProgressUpdater.h"
#include "scanrecords/status/ImportStatusData.h"
#include "platform/devtools/XVTimer.h"
#include "platform/foundation/IXVStructuredDataSource.h"
#include "TempFolder.h"

namespace proctest {

namespace fs = std::filesystem;
using namespace Velmora::Oravex;
using ImportExport::BasicOctreeImportPoint;
using ImportExport::StructuredOctreeImportPoint;

using xvtest::TempFolder;

inline void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<unsigned char> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The records of a staged point file, read by its layout: u64 count, then count records.
template <typename PointT>
std::vector<PointT> readStagedFile(const fs::path& path, std::uint64_t* countField = nullptr)
{
    const auto bytes = readBytes(path);
    std::vector<PointT> records;
    if (bytes.size() < 8)
        return records;
    std::uint64_t count = 0;
    std::memcpy(&count, bytes.data(), 8);
    if (countField != nullptr)
        *countField = count;
    const std::size_t n = (bytes.size() - 8) / sizeof(PointT);
    records.resize(n);
    if (n > 0)
        std::memcpy(records.data(), bytes.data() + 8, n * sizeof(PointT));
    return records;
}

// A status record with temporary and output folders inside a test folder.
inline std::shared_ptr<ImportExport::ImportStatusData> makeStatus(const TempFolder& dir)
{
    auto status = std::make_shared<ImportExport::ImportStatusData>();
    status->tempFolder = (dir / "temp").wstring();
    status->outputFolder = (dir / "out").wstring();
    status->status = Foundation::StatusImporting;
    return status;
}

// Hands a processor a fresh status record (its temporary folder made) and a scan of that name.
template <typename Processor>
std::shared_ptr<ImportExport::ImportStatusData> attachStagingScan(Processor& processor, const TempFolder& dir,
                                                                  const std::wstring& scanName)
{
    auto status = makeStatus(dir);
    std::filesystem::create_directories(status->tempFolder);
    processor.setImportData(status);
    ImportExport::ScanImportData scan;
    scan.scanName = scanName;
    processor.setInput(scan);
    return status;
}

// An updater with every stage weighted; stages entered are recorded in order.
struct ProgressRig {
    ProgressRig()
        : updater(info, timer, [this](Data::XVIOStatus&) {
              const auto stage = info.currentStage();
              if (stages.empty() || stages.back() != stage)
                  stages.push_back(stage);
          })
    {
        info.initializePercent(1, 10, 5, 1, 1, 1, 1, 1, 1, 1, 1, 10, 5, 20, 5, 5, 5, 5, 5, 5, 5);
    }
    ImportExport::ConvertProgressInfo info;
    Foundation::XVTimer timer;
    std::vector<ImportExport::IMPORT_STAGE> stages;
    ImportExport::ConvertProgressUpdater updater;
};

// Delivers n points made by a generator; may fail with an error code after some points, or run
// a hook before each point (to cancel from inside the pass).
class GeneratedSource : public Foundation::IXVUserDataSource {
public:
    using Generator = std::function<BasicOctreeImportPoint(std::uint64_t)>;

    GeneratedSource(std::uint64_t count, Generator generator) : mCount(count), mGenerator(std::move(generator))
    {
        mMeta.sourceKind = 2;
        mMeta.scanFormat = Foundation::XVScanFormat(true, false, true);
    }

    std::uint64_t failAfter = UINT64_MAX;
    ErrorCode failCode = ErrorParse;
    std::function<void(std::uint64_t)> beforePoint;
    std::uint64_t announced = 0;
    bool openFails = false, closeFails = false;
    int openCalls = 0, closeCalls = 0;

    std::uint64_t getPointCt() const override { return announced; }
    double getStatusProgress() const override { return 0.0; }
    void getStatusMessage(std::wstring& message) const override { message = L"fake"; }
    bool open() override
    {
        ++openCalls;
        mNext = 0;
        errorCode = openFails ? ErrorInternal : ErrorNone;
        return !openFails;
    }
    bool close() override
    {
        ++closeCalls;
        errorCode = closeFails ? ErrorFile : ErrorNone;
        return !closeFails;
    }
    bool advancePoint() override
    {
        errorCode = ErrorNone;
        if (mNext >= failAfter) {
            errorCode = failCode;
            return false;
        }
        if (mNext >= mCount)
            return false;
        if (beforePoint)
            beforePoint(mNext);
        mCurrent = mGenerator(mNext++);
        return true;
    }
    void getPosition(Foundation::XVVector3T<double>& p) const override { p = mCurrent.position; }
    void getColor(Foundation::XVVector4T<unsigned char>& c) const override { c = mCurrent.color; }
    void getIntensity(float& i) const override { i = mCurrent.intensity; }
    void getNormal(unsigned short& n) const override { n = mCurrent.normalIndex; }
    void getClassification(unsigned char& c) const override { c = mCurrent.classification; }
    const Foundation::XVScanMetaData& getMetaData() const override { return mMeta; }

    Foundation::XVScanMetaData mMeta{true, Foundation::XVScanFormat()};

private:
    std::uint64_t mCount;
    Generator mGenerator;
    std::uint64_t mNext = 0;
    BasicOctreeImportPoint mCurrent{};
};

// Points 1 mm apart along x: never near-duplicates.
inline BasicOctreeImportPoint linePoint(std::uint64_t i)
{
    BasicOctreeImportPoint p{};
    p.position = {0.001 * static_cast<double>(i + 1), 0.0, 0.0};
    p.color = {10, 20, 30, 255};
    p.intensity = 0.25f;
    return p;
}

// A gridded scan: one point at radius 5 in the middle of every cell of a columns x rows grid
// over the whole sphere (azimuth pi to -pi, elevation pi/2 to -pi/2).
class GridSource : public Foundation::IXVStructuredDataSource {
public:
    GridSource(int columns, int rows) : mColumns(columns), mRows(rows)
    {
        mMeta.sourceKind = 134;
        mMeta.scanFormat = Foundation::XVScanFormat(true, false, true);
        mInfo.columns = columns;
        mInfo.rows = rows;
        mInfo.azimuthMax = 3.14159265358979323846;
        mInfo.azimuthMin = -mInfo.azimuthMax;
        mInfo.elevationMax = mInfo.azimuthMax / 2;
        mInfo.elevationMin = -mInfo.elevationMax;
    }

    std::uint64_t getPointCt() const override { return static_cast<std::uint64_t>(mColumns) * mRows; }
    double getStatusProgress() const override { return 0.0; }
    void getStatusMessage(std::wstring& message) const override { message = L"grid"; }
    bool open() override
    {
        mIndex = -1;
        errorCode = ErrorNone;
        return true;
    }
    bool close() override
    {
        errorCode = ErrorNone;
        return true;
    }
    bool advancePoint() override
    {
        errorCode = ErrorNone;
        if (mIndex + 1 >= mColumns * mRows)
            return false;
        ++mIndex;
        const int c = mIndex % mColumns, r = mIndex / mColumns;
        const double azStep = (mInfo.azimuthMax - mInfo.azimuthMin) / mColumns;
        const double elStep = (mInfo.elevationMax - mInfo.elevationMin) / mRows;
        mAz = mInfo.azimuthMax - (c + 0.5) * azStep;
        mEl = mInfo.elevationMax - (r + 0.5) * elStep;
        return true;
    }
    void getPosition(Foundation::XVVector3T<double>& p) const override
    {
        p = {5.0 * std::cos(mEl) * std::cos(mAz), 5.0 * std::cos(mEl) * std::sin(mAz), 5.0 * std::sin(mEl)};
    }
    void getColor(Foundation::XVVector4T<unsigned char>& c) const override { c = {200, 100, 50, 255}; }
    void getIntensity(float& i) const override { i = 0.5f; }
    const Foundation::XVScanMetaData& getMetaData() const override { return mMeta; }
    const Foundation::XVStructuredScanInfo& getStructuredScanInfo() const override { return mInfo; }
    void getAzEl(Foundation::XVVector2T<float>& azEl) const override
    {
        azEl = {static_cast<float>(mAz), static_cast<float>(mEl)};
    }

private:
    int mColumns, mRows;
    int mIndex = -1;
    double mAz = 0.0, mEl = 0.0;
    Foundation::XVScanMetaData mMeta{true, Foundation::XVScanFormat()};
    Foundation::XVStructuredScanInfo mInfo;
};

} // namespace proctest
