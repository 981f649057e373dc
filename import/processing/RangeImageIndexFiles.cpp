/*
 * Saves a scan's import status as a fixed 155-byte record and its staged point files as a counted
 * text list, and loads both back. placeIndexFiles runs the two writers on temporary names, then
 * renames the results to the names that the readers and removeRangeImageOutputs build the same
 * way. The record's writer and reader share one table of offsets. No state is kept between calls.
 */
#include "import/processing/RangeImageIndexFiles.h"

#include "platform/filesystem/XVInputFile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fstream>

#include "import/processing/ProcessingConstants.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVString.h"
#include "rangeimage/RangeImageConstants.h"

namespace Velmora::Oravex::ImportExport::RangeImageIndexFiles {

using Foundation::XVFileSystem;
using Foundation::XVScanFormat;
using Foundation::XVString;

namespace {

std::wstring indexFileName(const std::wstring& outputFolder, const std::wstring& scanName, const wchar_t* suffix)
{
    return outputFolder + XVFileSystem::pathSeparator().getWString() + scanName + suffix;
}

// Field offsets of the summary.
constexpr std::size_t kIntensityFlag = 0;
// Fields are packed without padding, so each offset is the one before plus its field's size: 1 + 4
// = 5, 5 + 4 = 9, 9 + 48 = 57, 57 + 8 = 65. A field whose type grows in ImportStatusData would
// overwrite the start of the next one.
constexpr std::size_t kMinIntensity = 1;
constexpr std::size_t kMaxIntensity = 5;
constexpr std::size_t kBound = 9;
constexpr std::size_t kPointCount = 57;
constexpr std::size_t kGridWidth = 65;
constexpr std::size_t kGridHeight = 69;
constexpr std::size_t kAzimuthMax = 73;
constexpr std::size_t kAzimuthMin = 81;
constexpr std::size_t kElevationMax = 89;
constexpr std::size_t kElevationMin = 97;
constexpr std::size_t kTranslation = 105;
constexpr std::size_t kRotation = 129;
constexpr std::size_t kColorFlag = 153;
constexpr std::size_t kSecondIntensityFlag = 154;
static_assert(kSecondIntensityFlag + 1 == ProcessingConstants::kScanSummaryFileSize);
// The bound is stored as its raw memory image; at another size it would run into the point count
// at 57 or leave a gap before it.
static_assert(sizeof(Foundation::XVBox) == 48);

using Summary = std::array<unsigned char, ProcessingConstants::kScanSummaryFileSize>;

// Copies sizeof(T) bytes, so the type of the argument decides the width written. memcpy is needed
// because offsets such as 1 and 57 are not aligned for their types.
template <typename T>
void put(Summary& bytes, std::size_t offset, const T& value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Copies a field out of the summary when the bytes read reach its end.
template <typename T>
bool take(const Summary& bytes, std::size_t available, std::size_t offset, T& value)
{
    // With 60 bytes read, the bound (9 + 48 = 57) is taken, but the point count (57 + 8 = 65) is
    // refused and value stays as it was.
    if (offset + sizeof(T) > available)
        return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

} // namespace

std::wstring scanSummaryFileName(const std::wstring& outputFolder, const std::wstring& scanName)
{
    return indexFileName(outputFolder, scanName, ProcessingConstants::kScanSummaryFileSuffix);
}

std::wstring tempFileListName(const std::wstring& outputFolder, const std::wstring& scanName)
{
    return indexFileName(outputFolder, scanName, ProcessingConstants::kTempFileListSuffix);
}

bool writeScanSummary(const std::wstring& path, const ImportStatusData& status)
{
    Summary bytes{};
    const std::uint8_t intensity = status.scanFormat.hasIntensity() ? 1 : 0;
    const std::uint8_t color = status.scanFormat.hasColor() ? 1 : 0;
    put(bytes, kIntensityFlag, intensity);
    put(bytes, kMinIntensity, status.minIntensity);
    put(bytes, kMaxIntensity, status.maxIntensity);
    put(bytes, kBound, status.bound);
    put(bytes, kPointCount, status.pointCount);
    put(bytes, kGridWidth, status.gridWidth);
    put(bytes, kGridHeight, status.gridHeight);
    put(bytes, kAzimuthMax, status.azimuthMax);
    put(bytes, kAzimuthMin, status.azimuthMin);
    put(bytes, kElevationMax, status.elevationMax);
    put(bytes, kElevationMin, status.elevationMin);
    put(bytes, kTranslation, status.translation);
    put(bytes, kRotation, status.rotation);
    put(bytes, kColorFlag, color);
    put(bytes, kSecondIntensityFlag, intensity);

    std::ofstream out(XVString(path).getString(), std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, because buffered bytes may be written only then and a full disk would
    // show up no earlier.
    return !out.fail();
}

bool readScanSummary(const std::wstring& path, ImportStatusData& status)
{
    std::string problem;
    if (!Foundation::checkRegularInputFile(XVString(path).getString(), problem))
        return false;
    std::ifstream in(XVString(path).getString(), std::ios::binary);
    if (!in.is_open())
        return false;
    Summary bytes{};
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The number of bytes really read: a short file sets the stream's fail bit but still gives its
    // first fields below.
    const auto available = static_cast<std::size_t>(in.gcount());
    const bool complete = available == bytes.size() && !in.fail();
    in.close();

    std::uint8_t flag = 0;
    if (take(bytes, available, kIntensityFlag, flag))
        status.normalizeIntensity = flag != 0;
    // A take that fails leaves the caller's value in place, so its result needs no check here. The
    // flag bytes do check it, since flag may still hold an earlier byte.
    take(bytes, available, kMinIntensity, status.minIntensity);
    take(bytes, available, kMaxIntensity, status.maxIntensity);
    take(bytes, available, kBound, status.bound);
    take(bytes, available, kPointCount, status.pointCount);
    take(bytes, available, kGridWidth, status.gridWidth);
    take(bytes, available, kGridHeight, status.gridHeight);
    take(bytes, available, kAzimuthMax, status.azimuthMax);
    take(bytes, available, kAzimuthMin, status.azimuthMin);
    take(bytes, available, kElevationMax, status.elevationMax);
    take(bytes, available, kElevationMin, status.elevationMin);
    take(bytes, available, kTranslation, status.translation);
    take(bytes, available, kRotation, status.rotation);
    if (take(bytes, available, kColorFlag, flag))
        status.scanFormat.set(XVScanFormat::Color, flag != 0);
    if (take(bytes, available, kSecondIntensityFlag, flag))
        status.scanFormat.set(XVScanFormat::Intensity, flag != 0);
    return complete && !in.fail();
}

bool writeTempFileList(const std::wstring& path, const std::vector<std::wstring>& files)
{
    std::ofstream out(XVString(path).getString(), std::ios::trunc);
    if (!out.is_open())
        return false;
    out << files.size() << '\n';
    for (const std::wstring& file : files)
        out << XVString(file).getString() << '\n';
    out.close();
    return !out.fail();
}

void readTempFileList(const std::wstring& path, std::vector<std::wstring>& files)
{
    // Cleared before any check, so an early return leaves an empty list rather than old entries.
    files.clear();
    std::string problem;
    if (!Foundation::checkRegularInputFile(XVString(path).getString(), problem))
        return;
    std::ifstream in(XVString(path).getString());
    std::string line;
    long count = 0;
    if (in.is_open() && std::getline(in, line)) {
        const std::wstring first = XVString(line).getWString();
        // wcstol stops at the first character that is no digit, so "3" followed by a carriage
        // return gives 3, and text without a leading number gives 0.
        count = std::wcstol(first.c_str(), nullptr, 10);
    }
    // The vector grows only with lines really found, so a count of 5 over two lines gives two
    // entries and a huge count reserves nothing.
    for (long i = 0; i < count && std::getline(in, line); ++i) {
        // A list written with CR LF line ends reads the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        files.push_back(XVString(line).getWString());
    }
}

bool placeIndexFiles(const std::wstring& folder, const std::wstring& scanName, const ImportStatusData& status)
{
    const XVString where(folder);
    const XVString stem(scanName);
    XVString summaryTemp;
    XVString listTemp;
    // An empty name means there is no temporary file to remove. Returning false lets each failure
    // path end in one statement.
    const auto discard = [&]() {
        if (!summaryTemp.isEmpty())
            XVFileSystem::removeRegularFile(summaryTemp);
        if (!listTemp.isEmpty())
            XVFileSystem::removeRegularFile(listTemp);
        return false;
    };
    if (!XVFileSystem::createUniqueFile(where, stem, XVString(L".temp16_part"), summaryTemp) ||
        !XVFileSystem::createUniqueFile(where, stem, XVString(L".temp27_part"), listTemp))
        return discard();
    if (!writeScanSummary(summaryTemp.getWString(), status) ||
        !writeTempFileList(listTemp.getWString(), status.tempPointFiles))
        return discard();
    // The list goes first: a reader checks for both, and the summary is what it reads last.
    const XVString listPath(tempFileListName(folder, scanName));
    if (!XVFileSystem::rename(listTemp, listPath))
        return discard();
    // The file now has its final name; clearing the temporary one keeps discard from trying to
    // remove it.
    listTemp = XVString();
    if (!XVFileSystem::rename(summaryTemp, XVString(scanSummaryFileName(folder, scanName)))) {
        // The list is already in place and discard knows only temporary names, so it is taken back
        // here; otherwise the list of a failed call would stay.
        XVFileSystem::removeRegularFile(listPath);
        return discard();
    }
    return true;
}

void removeRangeImageOutputs(const std::wstring& outputFolder, const std::wstring& scanName)
{
    namespace Names = Data::RangeImageConstants;
    // The extension is appended before others replace it, so for a scan named "hall.2" the part to
    // replace is .xvc and not .2.
    const XVString rangeImage =
        Foundation::XVFileSystem::combine(XVString(outputFolder), XVString(scanName + Names::kRangeImageExtension));
    for (const wchar_t* extension :
         {Names::kRangeImageExtension, Names::kDiffExtension, Names::kLltExtension, Names::kThumbnailExtension})
        Foundation::XVFileSystem::removeRegularFile(
            Foundation::XVFileSystem::replaceExtension(rangeImage, XVString(extension)));
    Foundation::XVFileSystem::removeRegularFile(XVString(scanSummaryFileName(outputFolder, scanName)));
    Foundation::XVFileSystem::removeRegularFile(XVString(tempFileListName(outputFolder, scanName)));
}

} // namespace Velmora::Oravex::ImportExport::RangeImageIndexFiles
