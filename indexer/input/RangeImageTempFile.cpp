/*
 * Finds the pair of index files for an output path and loads them in two passes, first the text
 * list and then the binary summary. The list goes through a bounded line reader and the summary
 * through raw fixed-size reads, whose order is the file's layout. Results go straight into the
 * caller's arguments as they are read, so a false return can leave them partly updated. Each
 * opened file is closed on every return path after its opening.
 */
#include "indexer/input/RangeImageTempFile.h"

#include "platform/filesystem/XVInputFile.h"

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>

#include "indexer/IndexerConstants.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVUnicode.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;

namespace {

std::wstring indexFilePath(const std::wstring& outputPath, const wchar_t* suffix)
{
    const Foundation::XVString base = XVFileSystem::basename(outputPath);
    const Foundation::XVString folder = XVFileSystem::parentPath(outputPath);
    return XVFileSystem::combine(folder, base + suffix).getWString();
}

// Reads one line of at most maxLength characters before its line end (a CR before the LF is
// dropped). False at the end of the file or for a longer line.
bool readLine(std::FILE* file, std::wstring& line, std::size_t maxLength, bool& tooLong)
{
    line.clear();
    tooLong = false;
    // A character takes at most four bytes of UTF-8.
    const std::size_t byteLimit = 4 * maxLength + 2;
    std::string bytes;
    int c = std::fgetc(file);
    // Only an end of file before the first byte ends the reading here: an empty line still returns
    // true, and so does a last line without a line feed.
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n') {
        bytes.push_back(static_cast<char>(c));
        if (bytes.size() > byteLimit) {
            tooLong = true;
            return false;
        }
        c = std::fgetc(file);
    }
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    line = Foundation::fromUtf8(bytes);
    // The byte limit is only a coarse bound: 3,000 ASCII bytes pass it, yet decode to more than
    // 2,047 characters and are refused here.
    if (line.size() > maxLength) {
        tooLong = true;
        return false;
    }
    return true;
}

// Copies raw bytes into the value, so T must be trivially copyable and the file must match its
// size, layout and byte order in memory. A partial read counts as failure.
template <typename T>
bool readValue(std::FILE* file, T& value)
{
    return std::fread(&value, sizeof(T), 1, file) == 1;
}

} // namespace

std::wstring getRangeImageSummaryPath(const std::wstring& outputPath)
{
    return indexFilePath(outputPath, RangeImageSummarySuffix);
}

std::wstring getRangeImageFileListPath(const std::wstring& outputPath)
{
    return indexFilePath(outputPath, RangeImageFileListSuffix);
}

bool readRangeImageTempFile(const std::wstring& outputPath, std::uint64_t& count, std::vector<std::wstring>& names,
                            ImportStatusData& status)
{
    // The import stage of this run left its own pair in the scan's temporary folder; the pair
    // beside the output is an earlier run's, for a range image that is reused.
    std::wstring summaryPath = getRangeImageSummaryPath(outputPath);
    std::wstring listPath = getRangeImageFileListPath(outputPath);
    if (!status.tempFolder.empty()) {
        const Foundation::XVString folder(status.tempFolder);
        const Foundation::XVString base = XVFileSystem::basename(outputPath);
        const std::wstring ownSummary = XVFileSystem::combine(folder, base + RangeImageSummarySuffix).getWString();
        // The summary alone decides the folder for both files, so the pair never mixes two runs.
        // If the list is missing there, the call fails instead of falling back to the pair beside
        // the output.
        if (XVFileSystem::exists(ownSummary)) {
            summaryPath = ownSummary;
            listPath = XVFileSystem::combine(folder, base + RangeImageFileListSuffix).getWString();
        }
    }
    if (!XVFileSystem::exists(summaryPath) || !XVFileSystem::exists(listPath))
        return false;

    {
        std::string problem;
        std::FILE* list = Foundation::openRegularFileForReading(Foundation::toUtf8(listPath), problem);
        if (list == nullptr)
            return false;
        std::wstring line;
        bool tooLong = false;
        if (!readLine(list, line, RangeImageFileListMaxLine, tooLong)) {
            std::fclose(list);
            return false;
        }
        // Parsing stops at the first character that is not a digit, so "12abc" counts as 12.
        const long value = std::wcstol(line.c_str(), nullptr, 10);
        if (value <= 0) {
            // 0, no number, or a negative count.
            count = 0;
            std::fclose(list);
            return false;
        }
        count = static_cast<std::uint64_t>(value);
        names.clear();
        // The count comes from the file: reserve only what a file of this size could list.
        const std::int64_t listSize = XVFileSystem::fileSize(listPath);
        // Each listed path takes at least one byte, so a count of 1,000,000 in a 500-byte file
        // reserves 500 entries.
        names.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(count, listSize > 0 ? static_cast<std::uint64_t>(listSize) : 0)));
        while (readLine(list, line, RangeImageFileListMaxLine, tooLong)) {
            if (!line.empty())
                names.push_back(line);
        }
        // The loop ends alike at the end of the file, on an overlong line and on a read error;
        // these two checks tell them apart, and the stream's error state must be queried before
        // closing.
        const bool failed = tooLong || std::ferror(list) != 0;
        std::fclose(list);
        if (failed)
            return false;
    }

    std::string problem;
    std::FILE* summary = Foundation::openRegularFileForReading(Foundation::toUtf8(summaryPath), problem);
    if (summary == nullptr)
        return false;
    std::uint8_t normalize = 0;
    std::uint8_t hasColour = 0;
    std::uint8_t hasIntensity = 0;
    Foundation::XVBox bound;
    bool ok = readValue(summary, normalize);
    if (ok)
        status.normalizeIntensity = normalize != 0;
    // The chain stops at the first failed read, so later fields keep their previous values.
    ok = ok && readValue(summary, status.minIntensity) && readValue(summary, status.maxIntensity) &&
         readValue(summary, bound);
    // The box is read into a local first, so a truncated one never reaches the status record.
    if (ok)
        status.bound = bound;
    ok = ok && readValue(summary, status.pointCount) && readValue(summary, status.gridWidth) &&
         readValue(summary, status.gridHeight) && readValue(summary, status.azimuthMax) &&
         readValue(summary, status.azimuthMin) && readValue(summary, status.elevationMax) &&
         readValue(summary, status.elevationMin) && readValue(summary, status.translation) &&
         readValue(summary, status.rotation) && readValue(summary, hasColour) && readValue(summary, hasIntensity);
    std::fclose(summary);
    if (!ok)
        return false;
    // Only the lowest bit counts here, so a stored 2 clears the flag, whereas any nonzero byte
    // turns intensity normalization on. Both format bits change only after the whole summary was
    // read.
    status.scanFormat.set(Foundation::XVScanFormat::Color, (hasColour & 1) != 0);
    status.scanFormat.set(Foundation::XVScanFormat::Intensity, (hasIntensity & 1) != 0);
    return true;
}

} // namespace Velmora::Oravex::ImportExport
