/*
 * Does the work around a conversion: it sets up folders, checks coordinate systems, builds the
 * record of each input file, and puts progress and results into words. prepareFolders fills the
 * HostFolders that removeOwnedTempFolder later relies on to delete only a folder the run created.
 * Reasons collected by removeScansWithNothingToDo travel to summarizeScans, keyed by scan name.
 * snapshotOutputs has to run before the conversion, because summarizeScans compares files with it
 * to tell new outputs from old ones. The set-up steps report failure by returning false with a
 * problem text.
 */
#include "HostSupport.h"

#include <algorithm>
#include <cwctype>
#include <cstdio>
#include <filesystem>
#include <cerrno>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scanrecords/ImportStatusCodes.h"
#include "scanrecords/ImportTextUtils.h"
#include "scanrecords/TextScanProperties.h"
#include "TempFolderOwnership.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/spatialref/XVSpatialReference.h"
#include "platform/spatialref/XVSpatialReferenceUtils.h"

namespace XvConvert {

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// The usage text names the same four characters, so the two have to change together.
constexpr const wchar_t* DefaultTextSeparators = L" \t,;";
// Counts all lines read, including headers and blank ones, so a file with a longer preamble falls
// back to x, y, z.
constexpr int ColumnSampleLines = 50;
// The guess reads at most this much of a file, whatever its lines look like.
constexpr std::size_t ColumnSampleBytes = 1 << 20;
// Folder under the system temporary folder that holds the runs' own temporary folders.
constexpr const wchar_t* TempFolderGroup = L"xvconvert";

std::string narrow(const std::wstring& text) { return XVString(text).getString(); }

bool isTextScan(const std::wstring& file)
{
    // The extension is compared in lower case, so "SCAN.PTS" is a text scan too.
    const std::wstring extension = XVFileSystem::lowercaseExtension(XVString(file)).getWString();
    return extension == L".pts" || extension == L".xyz" || extension == L".txt";
}

// The first bytes of a regular file, read without blocking: a FIFO or device given as a scan
// must neither stall nor feed the guess without end.
std::string readSample(const std::wstring& file)
{
    // O_NONBLOCK matters already while opening, since opening a FIFO for reading would otherwise
    // wait for a writer. O_NOCTTY keeps a terminal device from becoming the controlling terminal
    // of this process.
    const int fd = ::open(narrow(file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    std::string sample;
    struct stat info {};
    // The type is asked of the open descriptor and not of the path, so the file that was checked
    // is the file that is read even if the name is replaced in between.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        sample.resize(ColumnSampleBytes);
        std::size_t filled = 0;
        // A single read may return fewer bytes than asked for, so reading goes on until the sample
        // is full or the file ends.
        while (filled < sample.size()) {
            const ssize_t got = ::read(fd, sample.data() + filled, sample.size() - filled);
            // A signal can interrupt a read before any data arrives, which is no failure, so the
            // read is repeated.
            if (got < 0 && errno == EINTR)
                continue;
            // Zero is the end of the file and a negative count an error. In both cases the bytes
            // already read are kept.
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        // Drops the unused zero bytes behind the data, which would otherwise be read as part of
        // the last line.
        sample.resize(filled);
    }
    ::close(fd);
    // A file that cannot be opened and one that is not regular both give an empty sample, which
    // guessTextColumns answers with its default.
    return sample;
}

} // namespace

// On success both folder names are set. ownsTemp is raised only for a temporary folder created
// here, and the rest of the clean-up depends on that.
bool prepareFolders(const ConvertOptions& options, HostFolders& folders, std::string& problem)
{
    std::error_code error;
    // With an error code, current_path returns an empty path on failure instead of throwing.
    folders.output = options.outputDirectory.empty()
                         ? XVString(std::filesystem::current_path(error).string()).getWString()
                         : options.outputDirectory;
    // Success of the creation alone is not enough: the path must also be a directory afterwards.
    if (!XVFileSystem::createDirectory(XVString(folders.output), true) ||
        !XVFileSystem::isDirectory(XVString(folders.output))) {
        problem = "cannot create the output folder " + narrow(folders.output);
        return false;
    }
    // A folder named by the user leaves through this branch without being marked or owned, so it
    // is never deleted at the end, and no sweep of old folders takes place.
    if (!options.tempDirectory.empty()) {
        folders.temp = options.tempDirectory;
        if (!XVFileSystem::createDirectory(XVString(folders.temp), true) ||
            !XVFileSystem::isDirectory(XVString(folders.temp))) {
            problem = "cannot create the temporary folder " + narrow(folders.temp);
            return false;
        }
        return true;
    }
    // Folders that killed runs left behind go first; only folders marked by a run of ours
    // whose process is gone are touched.
    removeAbandonedTempFolders(
        XVFileSystem::combine(XVFileSystem::getTempDirectory(), XVString(TempFolderGroup)).getString());
    XVString created;
    if (!XVFileSystem::createTempDirectory(created, XVString(TempFolderGroup))) {
        problem = "cannot create a temporary folder under " + XVFileSystem::getTempDirectory().getString();
        return false;
    }
    folders.temp = created.getWString();
    // Set only once the folder exists, so removeOwnedTempFolder has nothing to delete after a
    // failed creation.
    folders.ownsTemp = true;
    // Unmarked (no process identity, or no room for the mark), the folder is simply never
    // swept by a later run.
    ProcessIdentity self;
    std::string markProblem;
    // The outcome of marking does not change the return value, because the run can use the folder
    // either way.
    if (readProcessIdentity(::getpid(), self))
        markTempFolderAsOwned(created.getString(), self, markProblem);
    return true;
}

void removeOwnedTempFolder(const HostFolders& folders)
{
    // Ownership is the deciding condition, since a folder given with --temp may hold files that
    // are not from this run. The test for an empty name keeps an unset path from reaching a
    // recursive delete.
    if (folders.ownsTemp && !folders.temp.empty())
        XVFileSystem::removeAll(XVString(folders.temp));
}

// Checks each text by itself first and the pair afterwards, so the message can name the single
// option that is wrong. Without either option the spatial reference library is not touched.
bool checkCoordinateSystemOptions(const ConvertOptions& options, std::string& problem)
{
    const std::wstring& source = options.scanSettings.sourceCoordinateSystem;
    const std::wstring& target = options.scanSettings.targetCoordinateSystem;
    if (source.empty() && target.empty())
        return true;
    if (source.empty()) {
        problem = "--target-crs needs --source-crs: the coordinate system of the source points is not known";
        return false;
    }
    auto& utils = Foundation::XVSpatialReferenceUtils::getInstance();
    // The entries refer to the strings in the options without copying them, which holds because
    // the table does not outlive this call.
    const struct {
        const char* option;
        const std::wstring& text;
    } given[] = {{"--source-crs", source}, {"--target-crs", target}};
    for (const auto& crs : given) {
        // Only the target can be empty here, as an empty source has been dealt with above.
        if (crs.text.empty())
            continue;
        const Foundation::XVCode code = utils.isValidCoordinateSystem(XVString(crs.text));
        if (code != Foundation::StatusSuccess) {
            problem = std::string(crs.option) + " '" + narrow(crs.text) +
                      "': " + Foundation::describeSpatialReferenceCode(code);
            return false;
        }
    }
    // Two systems that are valid by themselves do not prove that the pair can be set up, so it is
    // tried here. The object is dropped afterwards and only its status counts.
    if (!target.empty()) {
        Foundation::XVSpatialReference pair;
        // The same set-up as the conversion's coordinate-system filter.
        const Foundation::XVCode code = pair.setCoordinateSystem(XVString(source), XVString(target), true);
        if (code != Foundation::StatusSuccess) {
            problem = "--source-crs '" + narrow(source) + "' to --target-crs '" + narrow(target) +
                      "': " + Foundation::describeSpatialReferenceCode(code);
            return false;
        }
    }
    return true;
}

std::vector<std::int32_t> guessTextColumns(const std::wstring& file, const std::wstring& separators)
{
    std::istringstream in(readSample(file));
    std::string line;
    for (int i = 0; i < ColumnSampleLines && std::getline(in, line); ++i) {
        const std::wstring text = trim(toWString(line));
        // Headers and remarks are recognised by their first character, which must be a digit, a
        // sign or a point. The emptiness test comes first because text[0] is read right after it.
        if (text.empty() || !(std::iswdigit(text[0]) || text[0] == L'-' || text[0] == L'+' || text[0] == L'.'))
            continue;
        const std::size_t values = splitToDoubles(text, separators).size();
        if (values < 3)
            continue; // a point count line
        // The counts are tested from the largest down. Values beyond the seventh get no kind, and
        // a line of five is treated like one of four, as position and intensity.
        if (values >= 7)
            return {TextColumnX,   TextColumnY,     TextColumnZ,   TextColumnIntensity,
                    TextColumnRed, TextColumnGreen, TextColumnBlue};
        if (values == 6)
            return {TextColumnX, TextColumnY, TextColumnZ, TextColumnRed, TextColumnGreen, TextColumnBlue};
        if (values >= 4)
            return {TextColumnX, TextColumnY, TextColumnZ, TextColumnIntensity};
        // Exactly three values leave nothing more to learn, so later lines are not consulted even
        // if they are longer.
        break;
    }
    // Also the answer for an empty sample and for one without a data line.
    return {TextColumnX, TextColumnY, TextColumnZ};
}

ScanImportData makeScanRecord(const ConvertOptions& options, const std::wstring& file)
{
    // Works on a copy, so what is guessed for one file does not carry over to the next.
    ScanImportData scan = options.scanSettings;
    // Paths go through UTF-8: the wide forms of std::filesystem follow the C locale.
    std::error_code error;
    // Making the path absolute does not require the file to exist, so a missing input is not
    // noticed here. If the call fails, the name is kept as the user typed it.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(narrow(file)), error);
    // Normalising works on the text alone: "/a/b/../c.pts" becomes "/a/c.pts" without symbolic
    // links being followed.
    scan.filePath = error ? file : XVString(absolute.lexically_normal().string()).getWString();
    // The settings are shared by all inputs, so a name left in them would be given to each scan.
    scan.scanName.clear();
    if (isTextScan(scan.filePath)) {
        TextScanProperties& text = scan.textProperties;
        // Separators are settled before the columns because the guess splits the lines with them.
        if (!options.separatorsGiven)
            text.separators = DefaultTextSeparators;
        if (!options.columnsGiven)
            text.columns = guessTextColumns(scan.filePath, text.separators);
    }
    return scan;
}

// Takes out scans for which the chosen switches leave nothing to write, and returns the reason for
// each under its scan name. Scans that were already removed get no reason.
std::map<std::wstring, std::string> removeScansWithNothingToDo(PointCloudConverter& converter)
{
    std::map<std::wstring, std::string> skipped;
    // removeScan is given the position among the scans still present, not the position in the full
    // list. For A, B, C with B to go, A raises the count to 1, B is removed as number 1, and C
    // then has number 1.
    int notRemoved = 0;
    const std::vector<ScanImportData>& scans = converter.getScans();
    for (std::size_t k = 0; k < scans.size(); ++k) {
        const ScanImportData& scan = scans[k];
        if (scan.isRemoved)
            continue;
        std::string reason;
        // The order of the cases matters: an unstructured scan has no range image, so without an
        // index it is out whatever the image setting says. The last case is left for a structured
        // scan that reuses an existing image.
        if (!scan.isStructured && !scan.createIndexedScan) {
            reason = "not converted: --no-index leaves nothing to write for an unstructured scan";
        } else if (!scan.createRangeImage && !scan.createIndexedScan) {
            reason = "not converted: --no-range-image with --no-index leaves nothing to write";
        } else if (scan.isStructured && !scan.createRangeImage) {
            const XVString image =
                XVFileSystem::combine(XVString(converter.getOutputDirectory()), XVString(scan.scanName + L".xvc"));
            // The index may still be wanted here, but without a new range image the old one has to
            // be in the output folder already.
            if (!XVFileSystem::isFile(image))
                reason = "not converted: --no-range-image, but " + image.getString() + " is missing";
        }
        if (reason.empty()) {
            ++notRemoved;
            continue;
        }
        // The count is not raised for a removed scan, since the next one moves into its place.
        converter.removeScan(notRemoved);
        skipped[scan.scanName] = reason;
    }
    return skipped;
}

// Hours appear only from 3600 seconds on: 125 gives "2:05", and 3725 gives "1:02:05" from 3725 /
// 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5.
std::string formatRemaining(std::uint64_t seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

namespace {

// Negative progress is shown as 0 and anything above 100 as 100, so the bar arithmetic always gets
// a value from 0 to 100.
int shownPercent(int totalProgress) { return totalProgress >= 200 ? 100 : std::clamp(totalProgress, 0, 100); }

// An empty result tells both callers to leave out the separator as well. From a progress of 200 on
// no time is shown, even if some seconds are still reported.
std::string remainingText(const ProgressView& view)
{
    if (view.totalProgress >= 200 || view.remainingSeconds == 0)
        return std::string();
    return formatRemaining(view.remainingSeconds) + " left";
}

} // namespace

// The line always has the same length for a given width, so a short text fully covers a longer one
// when it is drawn over it.
std::string formatProgressBar(const ProgressView& view, int width)
{
    constexpr int BarCells = 24;
    const int percent = shownPercent(view.totalProgress);
    // Integer division rounds down: 50 percent fills 12 cells and 99 percent fills 23, so the bar
    // is full only at 100.
    const int filled = percent * BarCells / 100;
    char head[64];
    std::snprintf(head, sizeof head, "[%s%s] %3d%%  ", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(BarCells - filled), '-').c_str(), percent);
    std::string line = head + view.text;
    const std::string remaining = remainingText(view);
    if (!remaining.empty())
        line += "  " + remaining;
    // The width is raised to at least 10 before the cast, because a negative width would turn into
    // a huge size.
    const std::size_t limit = static_cast<std::size_t>(std::max(width, 10));
    // Cutting takes from the right, so the remaining time is lost first and the bar last.
    if (line.size() > limit)
        line.resize(limit);
    else
        line.append(limit - line.size(), ' ');
    return line;
}

// The form without bar or padding, for example "42% Reading, 1:05 left".
std::string formatProgressLine(const ProgressView& view)
{
    std::string line = std::to_string(shownPercent(view.totalProgress)) + "% " + view.text;
    const std::string remaining = remainingText(view);
    if (!remaining.empty())
        line += ", " + remaining;
    return line;
}

namespace {

// Bounds the snapshot of a crowded output folder.
constexpr std::size_t MaxSnapshotEntries = 1000000;

// Fills the identity only for a regular file and leaves it alone otherwise. lstat does not follow
// symbolic links, so a link fails the test even if it points to a regular file.
bool identityOf(const std::string& path, FileIdentity& identity)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    // The change time is set by the system on each write and cannot be set back through the usual
    // calls for file times, so a file rewritten at the same size still looks different.
    identity.changeSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    identity.changeNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return true;
}

} // namespace

// Throws nothing for a folder that cannot be listed: the snapshot then stays empty, and
// writtenSince regards each file as new.
OutputSnapshot snapshotOutputs(const std::wstring& outputFolder)
{
    OutputSnapshot snapshot;
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(narrow(outputFolder)), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // The path text is the key, so writtenSince has to be asked with the same spelling of the
        // folder that was used here.
        const std::string path = it->path().string();
        const std::string extension = it->path().extension().string();
        if (extension != ".xvs" && extension != ".xvc")
            continue;
        FileIdentity identity;
        if (identityOf(path, identity))
            snapshot.files[path] = identity;
        // Entries past the limit are not recorded and therefore count as new later on.
        if (snapshot.files.size() >= MaxSnapshotEntries)
            break;
    }
    return snapshot;
}

// True for a regular file that was absent from the snapshot or has changed since, and false for
// one that is missing now.
bool writtenSince(const std::string& path, const OutputSnapshot& before)
{
    FileIdentity now;
    if (!identityOf(path, now))
        return false;
    const auto it = before.files.find(path);
    return it == before.files.end() || !(it->second == now);
}

// Gives one entry per scan in the converter's list, removed ones included, so skipped scans appear
// with their reason. A null snapshot means that existing files count as outputs whatever their
// age.
std::vector<ScanSummary> summarizeScans(const PointCloudConverter& converter, const ImportStatusManager& registry,
                                        const std::map<std::wstring, std::string>& skipped,
                                        const OutputSnapshot* before)
{
    // Only regular files count as outputs, and with a snapshot only those this run wrote.
    const auto isOutput = [before](const std::string& path) {
        // Filled only because identityOf needs a destination. Its return value is what matters
        // here.
        FileIdentity identity;
        return before != nullptr ? writtenSince(path, *before) : identityOf(path, identity);
    };
    std::vector<ScanSummary> summary;
    const std::vector<ScanImportData>& scans = converter.getScans();
    for (std::size_t k = 0; k < scans.size(); ++k) {
        const ScanImportData& scan = scans[k];
        ScanSummary line;
        line.name = narrow(scan.scanName);
        line.status = static_cast<std::int32_t>(registry.getImportStatus(scan.scanName));
        const std::wstring_view name = getStatusCodeName(line.status);
        // A status without a name is shown as "not converted".
        line.statusName = name.empty() ? std::string("not converted") : narrow(std::wstring(name));
        if (const auto record = registry.getImportData(scan.scanName))
            line.points = record->pointCount;
        // The index here is the position in the full list, unlike the one removeScan takes.
        const std::vector<std::wstring> converted = converter.getConvertedFilesByScanIndex(static_cast<int>(k));
        std::vector<std::string> outputs;
        for (const std::wstring& path : converted)
            if (isOutput(narrow(path)))
                outputs.push_back(narrow(path));
        // The range image is looked up under its expected name as well, and the search in the list
        // keeps it from appearing twice when the converter has already reported it.
        if (scan.isStructured) {
            const XVString image =
                XVFileSystem::combine(XVString(converter.getOutputDirectory()), XVString(scan.scanName + L".xvc"));
            if (std::find(outputs.begin(), outputs.end(), image.getString()) == outputs.end() &&
                isOutput(image.getString()))
                outputs.push_back(image.getString());
        }
        for (const std::string& path : outputs)
            line.output += (line.output.empty() ? "" : " + ") + path;
        line.outputFiles = outputs;
        // For the moment the note holds only the skip reason, and the success test below depends
        // on that: a skipped scan does not count as succeeded whatever its status.
        if (const auto it = skipped.find(scan.scanName); it != skipped.end())
            line.note = it->second;
        line.succeeded = line.note.empty() && line.status == static_cast<std::int32_t>(Foundation::StatusSuccess);
        // The library's own words on what went wrong, and what the readers left out.
        std::vector<std::string> notes;
        if (!line.note.empty())
            notes.push_back(line.note);
        if (const auto record = registry.getImportData(scan.scanName)) {
            // A failure reason is shown only for scans that did not succeed, while the counts of
            // left-out points and lines below are told for successful scans too.
            if (!line.succeeded && !record->failureReason.empty())
                notes.push_back(narrow(record->failureReason));
            if (record->skippedNonFinitePoints > 0)
                notes.push_back(std::to_string(record->skippedNonFinitePoints) +
                                " points with a coordinate that is not a finite number left out");
            if (record->skippedOverlongLines > 0)
                notes.push_back(std::to_string(record->skippedOverlongLines) + " lines longer than 1 MiB skipped");
        }
        // The skip reason is already the first entry of the notes, so it would appear twice
        // without this reset.
        line.note.clear();
        for (const std::string& note : notes)
            line.note += (line.note.empty() ? "" : "; ") + note;
        summary.push_back(std::move(line));
    }
    return summary;
}

// Two blanks separate the columns, and a dash stands for a scan without output files, so the
// output column is never empty.
std::string formatSummaryLine(const ScanSummary& scan)
{
    std::string line = scan.name + "  " + std::to_string(scan.status) + " " + scan.statusName + "  " +
                       std::to_string(scan.points) + " points  " + (scan.output.empty() ? "-" : scan.output);
    if (!scan.note.empty())
        line += "  (" + scan.note + ")";
    return line;
}

} // namespace XvConvert
