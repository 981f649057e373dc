#pragma once
// Private state of the temporary-file point sources: walks a scan's ".temp05" files in order,
// loading one whole file of records at a time. Every record count read from a file is
// checked against the file's size before it sizes the record buffer, and a file that fails
// the check or reads short is an error of the source, never a stream of stale records.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/IXVUserDataSource.h"
#include "platform/foundation/XVScanMetaData.h"

namespace Velmora::Oravex::ImportExport::TempFileSources {

// Size of the record count that opens every temporary point file.
inline constexpr std::uint64_t kRecordCountFieldSize = 8;

// The record count of an open temporary point file if it fits the file's size, else false.
bool readCheckedRecordCount(std::ifstream& stream, std::uint64_t recordSize, std::uint64_t& count);

// "point N of M" followed by the end-of-string character, as every temp-file source reports.
std::wstring pointStatusMessage(std::uint64_t pointIndex, std::uint64_t totalPoints);

template <typename PointT>
class TempPointFileState {
public:
    using ErrorCode = Foundation::IXVUserDataSource::ErrorCode;

    TempPointFileState(const std::vector<std::wstring>& files, bool deleteAfterRead);
    // Waits for the removals of files already read.
    ~TempPointFileState();
    TempPointFileState(const TempPointFileState&) = delete;
    TempPointFileState& operator=(const TempPointFileState&) = delete;

    bool open(ErrorCode& error);
    // Closes the open file; the files readRecords has finished with are gone once it returns.
    bool close(ErrorCode& error);
    bool advance(ErrorCode& error);
    // Copies up to max of the next records into out, straight from the files, and returns how
    // many; 0 once the records end (as advance would end them) or a file fails (error set).
    // A source is read either this way or by advance, not both. With deleteAfterRead a file
    // whose records are all read is removed on a thread of its own (freeing its cached pages
    // takes a while), so the reading goes on meanwhile.
    std::size_t readRecords(PointT* out, std::size_t max, ErrorCode& error);

    // The current record; a default record while there is none (before the first point or
    // after a failed load).
    const PointT& current() const
    {
        static const PointT none{};
        return indexInFile != 0 && indexInFile <= records.size() ? records[indexInFile - 1] : none;
    }

    std::uint64_t getTotalPoints() const { return totalPoints; }
    double progress() const;
    std::wstring statusMessage() const { return pointStatusMessage(pointIndex, totalPoints); }
    const Foundation::XVScanMetaData& getMetaData() const { return metaData; }

private:
    // Loads files[nextFile]; false with error set when it cannot be read completely.
    bool loadNextFile(ErrorCode& error);
    // Removes a file that readRecords has finished with, on a thread of its own (here when
    // no thread can be started).
    void removeLater(const std::wstring& file);
    void waitForRemovals();

    std::vector<std::wstring> files;
    std::unique_ptr<std::ifstream> stream;
    bool opened = false;
    std::uint64_t totalPoints = 0;
    std::uint64_t pointIndex = 0;
    std::uint64_t fileCount = 0;
    std::uint64_t indexInFile = 0;
    std::vector<PointT> records;
    std::uint64_t nextFile = 0;
    bool deleteAfterRead = false;
    // readRecords: records of the open file not yet read, and whether the records have ended.
    std::uint64_t remainingInFile = 0;
    bool recordsEnded = false;
    Foundation::XVScanMetaData metaData;
    std::vector<std::thread> removals;
};

} // namespace Velmora::Oravex::ImportExport::TempFileSources
