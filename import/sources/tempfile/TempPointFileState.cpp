#include "import/sources/tempfile/TempPointFileState.h"

#include <algorithm>
#include <sstream>

#include "scanrecords/points/ImportPoints.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVScanFormat.h"
#include "platform/foundation/XVUnicode.h"

namespace Velmora::Oravex::ImportExport::TempFileSources {

using Foundation::IXVUserDataSource;

bool readCheckedRecordCount(std::ifstream& stream, std::uint64_t recordSize, std::uint64_t& count)
{
    count = 0;
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (!stream || end < std::streamoff(kRecordCountFieldSize))
        return false;
    std::uint64_t stored = 0;
    stream.read(reinterpret_cast<char*>(&stored), sizeof(stored));
    if (!stream)
        return false;
    const std::uint64_t available = (std::uint64_t(end) - kRecordCountFieldSize) / recordSize;
    if (stored > available)
        return false;
    count = stored;
    return true;
}

std::wstring pointStatusMessage(std::uint64_t pointIndex, std::uint64_t totalPoints)
{
    std::wostringstream text;
    text << L"point " << pointIndex << L" of " << totalPoints << std::ends;
    return text.str();
}

template <typename PointT>
TempPointFileState<PointT>::TempPointFileState(const std::vector<std::wstring>& fileList, bool deleteFiles)
    : files(fileList), deleteAfterRead(deleteFiles), metaData(true, Foundation::XVScanFormat(true, false, true))
{
}

template <typename PointT>
TempPointFileState<PointT>::~TempPointFileState()
{
    waitForRemovals();
}

template <typename PointT>
void TempPointFileState<PointT>::removeLater(const std::wstring& file)
{
    Foundation::XVString path(file);
    try {
        removals.emplace_back([path] { Foundation::XVFileSystem::remove(path); });
    } catch (...) {
        Foundation::XVFileSystem::remove(path);
    }
}

template <typename PointT>
void TempPointFileState<PointT>::waitForRemovals()
{
    for (std::thread& removal : removals)
        removal.join();
    removals.clear();
}

template <typename PointT>
bool TempPointFileState<PointT>::open(ErrorCode& error)
{
    if (files.empty()) {
        error = IXVUserDataSource::ErrorInternal;
        return false;
    }
    totalPoints = pointIndex = fileCount = indexInFile = nextFile = 0;
    for (const auto& file : files) {
        std::ifstream counter(Foundation::toUtf8(file), std::ios::binary);
        std::uint64_t count = 0;
        // A file that cannot be read, or whose count does not fit it, counts no records.
        if (counter.is_open() && readCheckedRecordCount(counter, sizeof(PointT), count))
            totalPoints += count;
    }
    opened = true;
    error = IXVUserDataSource::ErrorNone;
    return true;
}

template <typename PointT>
bool TempPointFileState<PointT>::close(ErrorCode& error)
{
    if (stream)
        stream->close();
    waitForRemovals();
    error = IXVUserDataSource::ErrorNone;
    return true;
}

template <typename PointT>
bool TempPointFileState<PointT>::loadNextFile(ErrorCode& error)
{
    indexInFile = 0;
    fileCount = 0;
    const std::wstring& file = files[nextFile];
    stream = std::make_unique<std::ifstream>(Foundation::toUtf8(file), std::ios::binary);
    std::uint64_t count = 0;
    if (!stream->is_open() || !readCheckedRecordCount(*stream, sizeof(PointT), count)) {
        error = IXVUserDataSource::ErrorFile;
        return false;
    }
    try {
        records.resize(count);
    } catch (...) {
        records.clear();
        error = IXVUserDataSource::ErrorInternal;
        return false;
    }
    stream->read(reinterpret_cast<char*>(records.data()), std::streamsize(count * sizeof(PointT)));
    if (!*stream) {
        // A file that shrank under us: never hand out records it did not deliver.
        records.clear();
        error = IXVUserDataSource::ErrorFile;
        return false;
    }
    fileCount = count;
    // The records are in memory: only now may the file go.
    if (deleteAfterRead)
        Foundation::XVFileSystem::remove(Foundation::XVString(file));
    return true;
}

template <typename PointT>
bool TempPointFileState<PointT>::advance(ErrorCode& error)
{
    error = IXVUserDataSource::ErrorNone;
    if (!opened)
        return false;
    if (indexInFile != 0 && indexInFile < fileCount) {
        if (pointIndex >= totalPoints)
            return false;
        ++pointIndex;
        ++indexInFile;
        return true;
    }
    if (nextFile >= files.size())
        return false;
    const bool loaded = loadNextFile(error);
    ++nextFile;
    if (!loaded)
        return false;
    // A file without records marks the end of the scan's points.
    if (fileCount == 0 || pointIndex >= totalPoints)
        return false;
    ++pointIndex;
    ++indexInFile;
    return true;
}

template <typename PointT>
std::size_t TempPointFileState<PointT>::readRecords(PointT* out, std::size_t max, ErrorCode& error)
{
    error = IXVUserDataSource::ErrorNone;
    if (!opened || recordsEnded)
        return 0;
    std::size_t count = 0;
    // Each pass either reads records of the open file or opens the next one: bounded by the
    // records asked for plus the number of files.
    while (count < max) {
        if (remainingInFile == 0) {
            if (nextFile >= files.size()) {
                recordsEnded = true;
                break;
            }
            const std::wstring& file = files[nextFile++];
            stream = std::make_unique<std::ifstream>(Foundation::toUtf8(file), std::ios::binary);
            std::uint64_t fileRecords = 0;
            if (!stream->is_open() || !readCheckedRecordCount(*stream, sizeof(PointT), fileRecords)) {
                error = IXVUserDataSource::ErrorFile;
                recordsEnded = true;
                return 0;
            }
            remainingInFile = fileRecords;
            // A file without records marks the end of the scan's points.
            if (fileRecords == 0 || pointIndex >= totalPoints) {
                stream->close();
                if (deleteAfterRead)
                    removeLater(file);
                recordsEnded = true;
                break;
            }
            continue;
        }
        const std::uint64_t take =
            std::min<std::uint64_t>({std::uint64_t(max - count), remainingInFile, totalPoints - pointIndex});
        stream->read(reinterpret_cast<char*>(out + count), std::streamsize(take * sizeof(PointT)));
        if (!*stream) {
            // A file that shrank under us: what it did not deliver is never handed out.
            error = IXVUserDataSource::ErrorFile;
            recordsEnded = true;
            return 0;
        }
        count += std::size_t(take);
        pointIndex += take;
        remainingInFile -= take;
        // The records of a file are all read (or the scan's count is reached inside it): only
        // now may it go. A finished file is followed by the next one's check, as the point
        // walk does, even when the count is reached.
        const bool capped = remainingInFile != 0 && pointIndex >= totalPoints;
        if (remainingInFile == 0 || capped) {
            stream->close();
            if (deleteAfterRead)
                removeLater(files[nextFile - 1]);
            remainingInFile = 0;
        }
        if (capped) {
            recordsEnded = true;
            break;
        }
    }
    return count;
}

template <typename PointT>
double TempPointFileState<PointT>::progress() const
{
    return totalPoints == 0 ? 0.0 : double(pointIndex) / double(totalPoints);
}

template class TempPointFileState<BasicOctreeImportPoint>;
template class TempPointFileState<ExtendedOctreeImportPoint>;
template class TempPointFileState<StructuredOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport::TempFileSources
