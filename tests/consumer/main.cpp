// Converts one small text scan through the installed library, as a host does: status registry
// and converter, folders, the scan record, start() on a worker thread of its own, progress polled
// meanwhile, then the scan's status code. Exit code 0 when the scan converted and its indexed
// scan file exists. Usage: xv_consumer <empty work folder>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "conversion/PointCloudConverter.h"
#include "scanrecords/ImportStatusCodes.h"
#include "scanrecords/ScanImportData.h"
#include "scanrecords/status/ImportStatusManager.h"

namespace fs = std::filesystem;
using namespace Velmora::Oravex;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xv_consumer <empty work folder>\n");
        return 2;
    }
    const fs::path work = fs::absolute(argv[1]);
    fs::create_directories(work / "out");
    fs::create_directories(work / "tmp");
    const fs::path scanFile = work / "cube.pts";
    {
        // A 20 x 20 x 5 grid of points, "x y z intensity" per line.
        std::ofstream scan(scanFile);
        for (int k = 0; k < 2000; ++k)
            scan << (k % 20) * 0.05 << ' ' << (k / 20 % 20) * 0.05 << ' ' << (k / 400) * 0.05 << ' ' << (k * 7) % 256
                 << '\n';
    }

    ImportExport::ImportStatusManager registry;
    ImportExport::PointCloudConverter converter(registry);
    converter.setOutputDirectory((work / "out").wstring());
    converter.setTempDirectory((work / "tmp").wstring());
    ImportExport::ScanImportData scan;
    scan.filePath = scanFile.wstring();
    scan.textProperties.separators = L" ";
    scan.textProperties.columns = {0, 1, 2, 3};
    converter.addUnconvertedScan(scan);

    std::atomic<bool> finished{false};
    std::thread worker([&] {
        converter.start();
        finished = true;
    });
    int lastProgress = -1;
    while (!finished.load()) {
        const int progress = converter.getTotalProgress();
        if (progress != lastProgress)
            std::printf("progress %d%%\n", progress);
        lastProgress = progress;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();

    int failures = 0;
    for (const ImportExport::ScanImportData& converted : converter.getScans()) {
        const Foundation::XVCode status = converter.getScanIndexStatusByName(converted.scanName);
        const std::wstring_view name = ImportExport::getStatusCodeName(status);
        const fs::path indexed = work / "out" / (converted.scanName + L".xvs");
        std::printf("%ls: %d %ls, %s\n", converted.scanName.c_str(), static_cast<int>(status),
                    std::wstring(name).c_str(), fs::exists(indexed) ? "indexed scan written" : "no indexed scan");
        if (!Foundation::isSuccess(status) || !fs::exists(indexed))
            ++failures;
    }
    if (converter.getScans().size() != 1)
        ++failures;
    return failures == 0 ? 0 : 1;
}
