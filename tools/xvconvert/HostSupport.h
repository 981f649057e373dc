#pragma once
// The host program's pieces around the converter: folders, the scan record of each input with
// text-layout defaults, scans that would have nothing to write, progress lines and the final
// summary. Used by main() on the main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ConvertOptions.h"
#include "conversion/PointCloudConverter.h"
#include "scanrecords/status/ImportStatusManager.h"

namespace XvConvert {

struct HostFolders {
    std::wstring output;
    std::wstring temp;
    bool ownsTemp = false; // made by this run, removed at its end
};

// Makes the output folder (default: the current folder) and the temporary folder (default: a
// fresh folder under the system temporary folder). False with a message when one cannot be made.
bool prepareFolders(const ConvertOptions& options, HostFolders& folders, std::string& problem);
void removeOwnedTempFolder(const HostFolders& folders);

// Refuses coordinate-system options the conversion could not use: a text that is not a known
// system (or names a file), a target without a source, a pair without a transformation. The
// message names the option and the reason.
bool checkCoordinateSystemOptions(const ConvertOptions& options, std::string& problem);

// Text columns a text scan file most likely holds, from the number of values on its first data
// line: x y z i r g b (7 or more), x y z r g b (6), x y z i (4 or 5), else x y z.
std::vector<std::int32_t> guessTextColumns(const std::wstring& file, const std::wstring& separators);

// The record of one input: the command line's settings; for text files the layout the user did
// not give comes from the file.
Velmora::Oravex::ImportExport::ScanImportData makeScanRecord(const ConvertOptions& options, const std::wstring& file);

// Removes the scans that cannot produce anything with these settings (an unstructured scan
// without an indexed file; a range image to reuse that is not there) and tells why, by name.
std::map<std::wstring, std::string> removeScansWithNothingToDo(
    Velmora::Oravex::ImportExport::PointCloudConverter& converter);

struct ProgressView {
    std::string text;      // the converter's progress string
    int totalProgress = 0; // 0..99 while running, 200 when done
    std::uint64_t remainingSeconds = 0;
};

std::string formatRemaining(std::uint64_t seconds);
// "[#####-----]  45%  Converting "a" (1 of 2)  0:12 left", cut to width characters.
std::string formatProgressBar(const ProgressView& view, int width);
// "45% Converting "a" (1 of 2), 0:12 left" for logs.
std::string formatProgressLine(const ProgressView& view);

struct ScanSummary {
    std::string name;
    std::int32_t status = 0;
    std::string statusName;
    std::uint64_t points = 0;
    std::string output;
    std::vector<std::string> outputFiles; // the files behind `output`, in the same order
    std::string note;
    bool succeeded = false;
};

// The scan files (.xvs, .xvc) in the output folder before a run, by name: a file counts as
// written by the run only when it is a regular file that was not there before, or was
// replaced (another inode, size or time of change).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
struct OutputSnapshot {
    std::map<std::string, FileIdentity> files;
};
OutputSnapshot snapshotOutputs(const std::wstring& outputFolder);
bool writtenSince(const std::string& path, const OutputSnapshot& before);

// Without a snapshot, every regular file at a scan's output names is listed.
std::vector<ScanSummary> summarizeScans(const Velmora::Oravex::ImportExport::PointCloudConverter& converter,
                                        const Velmora::Oravex::ImportExport::ImportStatusManager& registry,
                                        const std::map<std::wstring, std::string>& skipped,
                                        const OutputSnapshot* before = nullptr);
// "name  status (StatusName)  N points  path" with the note when there is one.
std::string formatSummaryLine(const ScanSummary& scan);

} // namespace XvConvert
