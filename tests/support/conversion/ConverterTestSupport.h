#pragma once
// Fixtures of the conversion tests: fresh folders, small scan files of each input kind written
// in a few lines, and a host-style run of the converter on a worker thread.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e57/E57TestWriter.h"
#include "import/selection/ImportFileManager.h"
#include "conversion/PointCloudConverter.h"
#include "scanrecords/ScanImportData.h"
#include "TempFolder.h"

namespace xvtest {

namespace fs = std::filesystem;

using TempDir = TempFolder;

// A text scan of n distinct points on a slanted grid, "x y z i r g b" per line after a count line.
inline void writeTextScan(const fs::path& path, int n)
{
    std::ofstream out(path);
    out << n << "\n";
    for (int k = 0; k < n; ++k)
        out << (k % 50) * 0.1 << ' ' << (k / 50 % 50) * 0.1 << ' ' << (k / 2500) * 0.1 + 0.01 * (k % 7) << ' '
            << (k * 13) % 256 << ' ' << 200 << ' ' << 100 << ' ' << 50 << "\n";
}

// A gridded spherical E57 scan of rows x columns from the test writer.
inline void writeGriddedE57(const fs::path& path, const std::string& name, int rows, int columns)
{
    namespace W = Velmora::Oravex::E57::TestSupport;
    W::TestFile file;
    W::TestScan scan = W::makeGriddedSphericalScan("{grid-" + name + "}", rows, columns);
    scan.name = name;
    file.scans.push_back(std::move(scan));
    W::writeE57File(path.string(), W::writeE57(file).bytes);
}

// An E57 file whose unstructured cartesian scans carry the given names.
inline void writeNamedE57(const fs::path& path, const std::vector<std::string>& names, int points)
{
    namespace W = Velmora::Oravex::E57::TestSupport;
    W::TestFile file;
    int s = 0;
    for (const std::string& name : names) {
        W::TestScan scan;
        scan.guid = "{named-" + std::to_string(s++) + "}";
        scan.name = name;
        std::vector<double> x, y, z;
        for (int k = 0; k < points; ++k) {
            x.push_back(0.01 * k + s);
            y.push_back(0.02 * (k % 17));
            z.push_back(0.03 * (k % 5));
        }
        scan.fields.push_back(W::TestField::real("cartesianX", false, std::move(x)));
        scan.fields.push_back(W::TestField::real("cartesianY", false, std::move(y)));
        scan.fields.push_back(W::TestField::real("cartesianZ", false, std::move(z)));
        file.scans.push_back(std::move(scan));
    }
    W::writeE57File(path.string(), W::writeE57(file).bytes);
}

// A scan file of the test plug-in: one unstructured scan per name with `points` points each.
inline void writePluginScan(const fs::path& path, const std::vector<std::string>& names, int points,
                            const std::string& coordinateSystem = "-")
{
    std::ofstream out(path);
    out << "xvts\n";
    int s = 0;
    for (const std::string& name : names) {
        out << "scan " << name << " 0 0 " << coordinateSystem << " 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
        for (int k = 0; k < points; ++k)
            out << "p " << 0.05 * (k % 40) + s << ' ' << 0.05 * (k / 40 % 40) << ' ' << 0.05 * (k / 1600)
                << " 10 20 30 0.5 1 0 0 0 0\n";
        ++s;
    }
}

// A gridded scan of the test plug-in: rows x columns points on a sphere around the scanner.
inline void writePluginGrid(const fs::path& path, const std::string& name, int rows, int columns)
{
    const double pi = 3.14159265358979323846;
    std::ofstream out(path);
    out << "xvts\nscan " << name << " 1 0 - 0 " << rows << ' ' << columns << ' ' << -pi << ' ' << pi << " -1 1 "
        << 2 * pi / columns << ' ' << 2.0 / rows << " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            const double az = -pi + (c + 0.5) * 2 * pi / columns;
            const double el = -1.0 + (r + 0.5) * 2.0 / rows;
            const double d = 3.0 + 0.1 * ((r * 7 + c) % 5);
            out << "p " << d * std::cos(el) * std::cos(az) << ' ' << d * std::cos(el) * std::sin(az) << ' '
                << d * std::sin(el) << " 100 120 140 0.6 1 " << az << ' ' << el << " 0 0\n";
        }
}

inline Velmora::Oravex::ImportExport::ScanImportData textRecord(const fs::path& path)
{
    Velmora::Oravex::ImportExport::ScanImportData scan;
    scan.filePath = path.wstring();
    scan.textProperties.separators = L" ";
    scan.textProperties.columns = {0, 1, 2, 3, 4, 5, 6};
    return scan;
}

inline Velmora::Oravex::ImportExport::ScanImportData fileRecord(const fs::path& path)
{
    Velmora::Oravex::ImportExport::ScanImportData scan;
    scan.filePath = path.wstring();
    return scan;
}

// Every file name below folder, relative to it.
inline std::set<std::string> listFiles(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.insert(fs::relative(it->path(), folder).string());
    return names;
}

// Runs start() on a worker thread as a host does and calls poll from this thread until it ends.
inline void runOnWorker(Velmora::Oravex::ImportExport::PointCloudConverter& converter,
                        const std::function<void()>& poll = {})
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        converter.start();
        done = true;
    });
    while (!done.load()) {
        if (poll)
            poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
}

// Waits until condition holds; false after a generous bound so a broken run fails, not hangs.
inline bool waitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace xvtest
