// Stage clock for the end-to-end benchmark: converts files like xvconvert does (the converter on
// one host worker thread), and meanwhile samples the current scan's conversion stage every
// millisecond, so the time spent in each stage can be reported. After the run it also lists the
// indexer's own step timings from the analytics sink. The per-stage split is what a host can
// observe from outside; xvconvert itself gives whole-conversion figures.
//
// usage: e2e_stage_probe --out DIR --temp DIR [--no-normals] [--timeline] FILE...
// Output lines:  stage <group> <seconds>,  peak_rss <group> <MiB> (resident memory sampled in
// that stage),  waypoint <name> <milliseconds>,  then  total <seconds> <points>. With
// --timeline it also prints  enter <seconds since start> <scan index> <stage number>  on stderr
// at each change of the current scan's stage, for a per-scan view of where the time goes, after
// one line  epoch <seconds>  with the start on the monotonic clock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "conversion/PointCloudConverter.h"
#include "scanrecords/TextScanProperties.h"
#include "scanrecords/status/ImportStage.h"
#include "scanrecords/status/ImportStatusManager.h"
#include "platform/analytics/XVAnalytics.h"
#include "platform/foundation/XVUnicode.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;

namespace {

// The report's stage groups: parse and staging, range image, umbrella fill, splitting, leaf
// conversion, merge, clean-up.
const char* groupOf(int stage)
{
    if (stage <= IMPORT_STAGE_PARSE_POINTS || stage == IMPORT_STAGE_POST_PARSE)
        return "parse_staging";
    if (stage < IMPORT_STAGE_POST_PARSE)
        return "range_image";
    switch (stage) {
        case IMPORT_STAGE_READ_TEMP_POINTS:
            return "umbrella_fill";
        case IMPORT_STAGE_SPLIT_UMBRELLA_LEAVES:
            return "splitting";
        case IMPORT_STAGE_BUILD_LEAF_OCTREES:
            return "leaf_conversion";
        case IMPORT_STAGE_REMOVE_TEMP_FILES:
            return "cleanup";
        default:
            return stage < IMPORT_STAGE_REMOVE_TEMP_FILES ? "merge" : "complete";
    }
}

// Resident memory of this process now, in MiB.
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    std::wstring out, temp;
    bool normals = true;
    bool timeline = false;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--out" || a == "--temp") && i + 1 < argc)
            (a == "--out" ? out : temp) = Foundation::fromUtf8(argv[++i]);
        else if (a == "--no-normals")
            normals = false;
        else if (a == "--timeline")
            timeline = true;
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "e2e_stage_probe: unknown option %s\n", a.c_str());
            return 2;
        } else
            files.push_back(Foundation::fromUtf8(a));
    }
    if (out.empty() || temp.empty() || files.empty()) {
        std::fprintf(stderr, "usage: e2e_stage_probe --out DIR --temp DIR [--no-normals] FILE...\n");
        return 2;
    }

    ImportStatusManager registry;
    PointCloudConverter converter(registry);
    converter.setOutputDirectory(out);
    converter.setTempDirectory(temp);
    for (const std::wstring& file : files) {
        ScanImportData scan;
        scan.filePath = file;
        scan.computeNormals = normals;
        // The generator's text layout: x y z intensity r g b, blank-separated, count lines.
        scan.textProperties.columns = {TextColumnX,   TextColumnY,     TextColumnZ,   TextColumnIntensity,
                                       TextColumnRed, TextColumnGreen, TextColumnBlue};
        scan.textProperties.separators = L" ";
        converter.addUnconvertedScan(scan);
    }
    Foundation::getAnalyticsRecorder().clearEvents();

    std::atomic<bool> finished{false};
    const auto begin = std::chrono::steady_clock::now();
    // The start on the monotonic clock, so a profile taken with that clock (perf record -k
    // CLOCK_MONOTONIC) can be cut into the timeline's stage windows.
    if (timeline)
        std::fprintf(stderr, "epoch %.6f\n", std::chrono::duration<double>(begin.time_since_epoch()).count());
    std::thread worker([&] {
        converter.start();
        finished = true;
    });

    std::map<std::string, double> seconds;
    std::map<std::string, double> peakMiB;
    const std::vector<ScanImportData>& scans = converter.getScans();
    std::string lastGroup = "parse_staging";
    auto lastTime = begin;
    std::pair<std::size_t, int> lastStage{SIZE_MAX, -1};
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = std::chrono::steady_clock::now();
        const std::size_t index = static_cast<std::size_t>(converter.getCurrentImportingScanIndex());
        std::string group = lastGroup;
        if (index < scans.size())
            if (const ConvertProgressInfo* info =
                    converter.getProgressManager().getProgressForScan(scans[index].scanName)) {
                const int stage = info->currentStage();
                group = groupOf(stage);
                if (timeline && std::make_pair(index, stage) != lastStage) {
                    lastStage = {index, stage};
                    std::fprintf(stderr, "enter %.3f %zu %d\n", std::chrono::duration<double>(now - begin).count(),
                                 index, stage);
                }
            }
        seconds[lastGroup] += std::chrono::duration<double>(now - lastTime).count();
        double& peak = peakMiB[group];
        peak = std::max(peak, residentMiB());
        lastGroup = group;
        lastTime = now;
    }
    worker.join();
    const auto end = std::chrono::steady_clock::now();
    seconds[lastGroup] += std::chrono::duration<double>(end - lastTime).count();

    std::uint64_t points = 0;
    bool allSucceeded = true;
    for (const ScanImportData& scan : scans) {
        const auto record = registry.getImportData(scan.scanName);
        if (record)
            points += record->pointCount;
        if (!record || record->status.load() != 100)
            allSucceeded = false;
    }
    for (const auto& [group, s] : seconds)
        std::printf("stage %s %.3f\n", group.c_str(), s);
    for (const auto& [group, mib] : peakMiB)
        std::printf("peak_rss %s %.0f\n", group.c_str(), mib);
    for (const auto& event : Foundation::getAnalyticsRecorder().getEvents()) {
        if (event.kind != Foundation::XVAnalyticsEventKind::Waypoint)
            continue;
        const auto name = event.properties.find(Foundation::XVString("waypointName"));
        const auto taken = event.properties.find(Foundation::XVString("timeTaken"));
        if (name != event.properties.end() && taken != event.properties.end())
            std::printf("waypoint %s %s\n", Foundation::toUtf8(name->second.getWString()).c_str(),
                        Foundation::toUtf8(taken->second.getWString()).c_str());
    }
    std::printf("total %.3f %llu\n", std::chrono::duration<double>(end - begin).count(),
                static_cast<unsigned long long>(points));
    return allSucceeded ? 0 : 1;
}
