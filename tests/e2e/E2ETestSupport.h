#pragma once
// Helpers for the whole-conversion robustness tests: a fresh folder tree per run, two small
// inputs (a text room scan and a gridded E57 scan), folders that refuse writes, a listing of the
// files a run left behind, and a direct run of the two stages with a progress hook from which a
// test can cancel or break the folders at an exact point of a stage.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "e57/E57TestWriter.h"
#include "fs/WriteLock.h"
#include "import/selection/FileReaderFactory.h"
#include "conversion/PointCloudImporter.h"
#include "conversion/PointCloudIndexTask.h"
#include "scanrecords/TextScanProperties.h"
#include "scanrecords/status/ConvertProgressManager.h"
#include "scanrecords/status/ConvertProgressUpdater.h"
#include "scanrecords/status/ImportStage.h"
#include "scanrecords/status/ImportStatusManager.h"
#include "indexer/PointCloudIndexerInterface.h"
#include "platform/devtools/XVTimer.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVCode.h"

namespace Velmora::Oravex::ImportExport::E2E {

namespace fs = std::filesystem;

using test_support::setImmutable;
using test_support::WriteLock;

// in/, out/ and tmp/ under a fresh folder; everything is removed at the end, locks included.
class RunFolders {
public:
    RunFolders()
    {
        std::string pattern = (fs::temp_directory_path() / "xv-e2e-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        mRoot = pattern;
        fs::create_directories(in());
        fs::create_directories(out());
        fs::create_directories(tmp());
    }
    ~RunFolders()
    {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(mRoot, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec)) {
                setImmutable(it->path(), false);
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        fs::remove_all(mRoot, ec);
    }
    RunFolders(const RunFolders&) = delete;
    RunFolders& operator=(const RunFolders&) = delete;

    fs::path root() const { return mRoot; }
    fs::path in() const { return mRoot / "in"; }
    fs::path out() const { return mRoot / "out"; }
    fs::path tmp() const { return mRoot / "tmp"; }
    // A fresh out/ and tmp/ for the next run over the same inputs.
    void resetOutputs()
    {
        for (const fs::path& p : {out(), tmp()}) {
            std::error_code ec;
            fs::remove_all(p, ec);
            fs::create_directories(p);
        }
    }

private:
    fs::path mRoot;
};

// Every entry under a folder, as paths relative to it.
inline std::vector<std::string> listTree(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return names;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.push_back(fs::relative(it->path(), folder, ec).string());
    return names;
}

// Regular files under a folder whose extension is exactly ext (".xvs", ".xvc").
inline std::vector<std::string> filesWithExtension(const fs::path& folder, const std::string& ext)
{
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return found;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ext)
            found.push_back(it->path().filename().string());
    return found;
}

inline std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text.empty() ? "(none)" : text;
}

// A small room seen from two stations: "x y z i r g b" lines, a count line before each station.
inline fs::path writeRoomText(const fs::path& folder, const std::string& name, int rows = 30, int cols = 60)
{
    const fs::path path = folder / (name + ".pts");
    std::ofstream file(path);
    const double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {12.0, 9.0, 3.0};
    const double stations[2][3] = {{3.0, 2.5, 1.5}, {8.5, 6.0, 1.6}};
    for (const auto& s : stations) {
        file << rows * cols << "\n";
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) {
                const double az = -M_PI + 2.0 * M_PI * (c + 0.5) / cols;
                const double el = -1.0 + 2.5 * (r + 0.5) / rows;
                const double d[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
                double t = 1e300;
                int axis = 0;
                for (int a = 0; a < 3; ++a)
                    if (std::fabs(d[a]) > 1e-12) {
                        const double ta = ((d[a] > 0 ? hi[a] : lo[a]) - s[a]) / d[a];
                        if (ta < t) {
                            t = ta;
                            axis = a;
                        }
                    }
                t += 0.002 * std::sin(13.0 * r + 7.0 * c); // range noise
                char line[128];
                std::snprintf(line, sizeof line, "%.4f %.4f %.4f %d %d %d %d\n", s[0] + t * d[0], s[1] + t * d[1],
                              s[2] + t * d[2], -1500 + (r * 37 + c * 11) % 3000, 60 + 60 * axis, 120 + (c % 50),
                              200 - (r % 80));
                file << line;
            }
    }
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

// One gridded spherical scan (rows x cols) named sub-scan "Station A".
inline fs::path writeGriddedE57(const fs::path& folder, const std::string& name, int rows = 40, int cols = 80)
{
    namespace T = E57::TestSupport;
    T::TestFile file;
    file.guid = "{e2e-" + name + "}";
    T::TestScan scan = T::makeGriddedSphericalScan("{e2e-" + name + "-a}", rows, cols);
    scan.name = "Station A";
    scan.pose = std::array<double, 7>{1, 0, 0, 0, 2.0, 3.0, 1.5};
    file.scans.push_back(std::move(scan));
    const fs::path path = folder / (name + ".e57");
    T::writeE57File(path.string(), T::writeE57(file).bytes);
    return path;
}

// The record a host gives for an input: the text layout of writeRoomText for text files.
inline ScanImportData scanRecordFor(const fs::path& file, bool normals = true)
{
    ScanImportData scan;
    scan.filePath = file.wstring();
    scan.computeNormals = normals;
    scan.textProperties.columns = {TextColumnX,   TextColumnY,     TextColumnZ,   TextColumnIntensity,
                                   TextColumnRed, TextColumnGreen, TextColumnBlue};
    scan.textProperties.separators = L" ";
    return scan;
}

// The range image of a scan whose import stage finished: complete, starting with its magic.
inline bool isCompleteRangeImage(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char magic[8] = {};
    in.read(magic, sizeof magic);
    return in.gcount() == 8 && std::string(magic, 8) == "VELMXVSS";
}

inline bool isFailureStatus(Foundation::XVCode code)
{
    const int c = static_cast<int>(code);
    return c != 0 && c != 100 && c != 102 && c != 100011;
}

// What the progress hook sees: the stage the scan is in, the number of progress reports so far
// (from 1), and how to cancel the step that runs now (the processor or the indexer).
struct HookPoint {
    IMPORT_STAGE stage = IMPORT_STAGE_NONE;
    int report = 0;
    std::function<void()> cancel;
    const ImportStatusData* record = nullptr;
};
using ProgressHook = std::function<void(const HookPoint&)>;

// Per-point hook in staging: the status record's filter passes every point on and calls back.
class CountingFilter : public IPointCloudFilter {
public:
    explicit CountingFilter(std::function<void(std::uint64_t)> onPoint) : mOnPoint(std::move(onPoint)) {}
    bool applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const override
    {
        out = in;
        mOnPoint(++mCount);
        return true;
    }
    std::wstring getFilterName() const override { return L"counting"; }

private:
    std::function<void(std::uint64_t)> mOnPoint;
    mutable std::uint64_t mCount = 0;
};

struct DirectScanResult {
    std::wstring name;
    Foundation::XVCode status = static_cast<Foundation::XVCode>(0);
    bool cancelled = false;
    IMPORT_STAGE cancelStage = IMPORT_STAGE_NONE;                         // stage the scan was in when it was cancelled
    bool indexed = false;                                                 // the index stage ran
    Foundation::XVCode importStatus = static_cast<Foundation::XVCode>(0); // status after the import stage
    std::vector<IMPORT_STAGE> reports;                                    // stage of each progress report, in order
};

struct DirectOptions {
    ProgressHook hook;                                                              // called on every progress report
    std::function<void(std::uint64_t, const std::function<void()>&)> onStagedPoint; // per staged point
    std::function<void()> beforeCleanup; // after both stages, before the records go
};

// Runs one input through the import and index stages as the converter does per scan (reader
// table processor, then the indexer of the scan's point type), with a progress updater whose
// callback is the hook. A scan cancelled in its import stage gets no index stage, as in the
// converter. The records are destroyed before returning, which removes the temporary folders.
inline std::vector<DirectScanResult> convertDirect(const ScanImportData& input, const fs::path& out,
                                                   const fs::path& tmp, const DirectOptions& options)
{
    std::vector<DirectScanResult> results;
    ImportStatusManager registry;
    ConvertProgressManager progress;
    std::map<std::wstring, ScanImportData> scans;
    {
        PointCloudImporter registrar(registry, progress);
        registrar.setOutputDirectory(out.wstring());
        registrar.setTempDirectory(tmp.wstring());
        registrar.addScan(input);
        scans = registrar.getScanMap();
    }
    for (const auto& [name, scan] : scans) {
        DirectScanResult result;
        result.name = name;
        std::shared_ptr<ImportStatusData> record = registry.getImportData(name);
        ConvertProgressInfo* info = progress.getProgressForScan(name);
        if (!record || !info)
            throw std::runtime_error("scan not registered");
        registry.addImportStatus(name, Foundation::StatusImporting);

        std::unique_ptr<Foundation::IXVUserDataSource> source;
        std::unique_ptr<PointCloudProcessor> processor =
            getFormatFactory().createProcessor(scan.filePath, source, scan, tmp.wstring());
        if (!processor)
            throw std::runtime_error("no processor for the input");
        record->isStructured = scan.isStructured;
        record->upAxis = scan.upAxis;
        record->setTempFolder(tmp.wstring());
        record->setOutputFolder(out.wstring());
        processor->setImportData(record);
        processor->setInput(scan);

        std::mutex hookMutex; // reports also come from the leaf conversion's workers
        std::function<void()> cancelStep;
        int reports = 0;
        const auto cancelNow = [&] {
            // Called with hookMutex held, or from the staging thread.
            result.cancelled = true;
            result.cancelStage = info->currentStage();
            if (cancelStep)
                cancelStep();
        };
        Foundation::XVTimer timer;
        timer.start();
        ConvertProgressUpdater updater(*info, timer, [&](Data::XVIOStatus&) {
            std::lock_guard<std::mutex> lock(hookMutex);
            HookPoint point;
            point.stage = info->currentStage();
            point.report = ++reports;
            point.cancel = cancelNow;
            point.record = record.get();
            result.reports.push_back(point.stage);
            if (options.hook && !result.cancelled)
                options.hook(point);
        });
        if (options.onStagedPoint)
            record->pointFilter = std::make_shared<CountingFilter>([&](std::uint64_t n) {
                std::lock_guard<std::mutex> lock(hookMutex);
                if (!result.cancelled)
                    options.onStagedPoint(n, cancelNow);
            });

        {
            std::lock_guard<std::mutex> lock(hookMutex);
            cancelStep = [&] { processor->setCancelled(true); };
        }
        processor->setConvertProgressUpdater(&updater);
        const auto code = processor->processScan();
        processor->setConvertProgressUpdater(nullptr);
        if (code == Foundation::IXVUserDataSource::ErrorNone && !result.cancelled)
            registry.addImportStatus(name, Foundation::StatusSuccess);
        else if (code != Foundation::IXVUserDataSource::ErrorNone &&
                 (record->status.load() == Foundation::StatusSuccess ||
                  record->status.load() == Foundation::StatusImporting))
            registry.addImportStatus(name, Foundation::StatusImportFailed);
        result.importStatus = record->status.load();
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            cancelStep = nullptr;
        }
        processor.reset();
        source.reset();
        record->pointFilter.reset();

        if (!result.cancelled) {
            std::unique_ptr<PointCloudIndexerInterface> indexer(createIndexer(record, scan, updater));
            {
                std::lock_guard<std::mutex> lock(hookMutex);
                cancelStep = [&] { indexer->cancel(); };
            }
            if (record->isStructured)
                prepareSegmentedPanorama(*record, indexer->getOutputFileName());
            indexer->start();
            result.indexed = true;
            std::lock_guard<std::mutex> lock(hookMutex);
            cancelStep = nullptr;
        }
        result.status = record->status.load();
        results.push_back(result);
        if (result.cancelled)
            break; // the converter stops its loop on a cancel
    }
    if (options.beforeCleanup)
        options.beforeCleanup();
    return results;
}

} // namespace Velmora::Oravex::ImportExport::E2E
