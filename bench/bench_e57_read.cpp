// Point reading speed of the E57 reader, in points per second, on multi-million-point files
// written by the test writer: a gridded spherical scan with every field bound, and an
// unstructured cartesian scan of doubles.

#include "platform/e57/E57Reader.h"

#include "tests/support/e57/E57TestWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

using namespace Velmora::Oravex::E57;
using namespace Velmora::Oravex::E57::TestSupport;

// Both benchmarks read a generated file through caller-owned column buffers, block by block until
// the reader returns zero. Opening the file and closing the vector reader happen inside the loop,
// so the reported rate includes them as well as the decoding. The files are produced once per
// process, shared through files(), and removed when the process ends normally.
constexpr int64_t kRows = 1500;
constexpr int64_t kColumns = 2000;
// Equal to kRows * kColumns, 1500 * 2000 = 3000000.
constexpr size_t kCartesianPoints = 3000000;

// Only builds a name and creates nothing; the random number keeps processes running side by side
// from easily picking the same file.
std::string tempFile(const char* stem)
{
    std::random_device rd;
    return (std::filesystem::temp_directory_path() / (std::string(stem) + std::to_string(rd()) + ".e57")).string();
}

struct BenchFiles {
    // Each file is built in its own scope, so the points and the encoded bytes of the first are
    // freed before the second is generated.
    BenchFiles()
    {
        {
            TestFile file;
            file.scans.push_back(makeGriddedSphericalScan("{bench-grid}", kRows, kColumns));
            file.scans[0].packets.bytesPerStream = 5000;
            grid = tempFile("xv-bench-grid-");
            writeE57File(grid, writeE57(file).bytes);
        }
        {
            std::vector<double> x(kCartesianPoints), y(kCartesianPoints), z(kCartesianPoints);
            for (size_t i = 0; i < kCartesianPoints; ++i) {
                // The values depend on i alone, so every run reads the same data: i = 2500 gives x
                // = 2.5, y = 500 and z = -0.25.
                x[i] = double(i) * 1e-3;
                y[i] = double(i % 1000);
                z[i] = -double(i) * 1e-4;
            }
            TestScan scan;
            // The columns are handed over by move, 24 MB each; x, y and z must not be used after
            // this.
            scan.fields.push_back(TestField::real("cartesianX", false, std::move(x)));
            scan.fields.push_back(TestField::real("cartesianY", false, std::move(y)));
            scan.fields.push_back(TestField::real("cartesianZ", false, std::move(z)));
            scan.packets.bytesPerStream = 16000;
            TestFile file;
            file.scans.push_back(std::move(scan));
            cartesian = tempFile("xv-bench-cartesian-");
            writeE57File(cartesian, writeE57(file).bytes);
        }
    }
    ~BenchFiles()
    {
        std::filesystem::remove(grid);
        std::filesystem::remove(cartesian);
    }
    std::string grid;
    std::string cartesian;
};

// The first call writes both files, whichever benchmark makes it. The benchmarks call it ahead of
// their loops, which keeps the generation out of the measured time.
const BenchFiles& files()
{
    static BenchFiles f;
    return f;
}

void BM_ReadGriddedSphericalScan(benchmark::State& state)
{
    // Each buffer holds exactly the block size passed to the reader, so the two must change
    // together. With 1500 points per block, 3000000 points take 2000 full reads.
    const size_t block = size_t(kRows);
    std::vector<double> range(block), azimuth(block), elevation(block), intensity(block);
    std::vector<uint16_t> red(block), green(block), blue(block);
    std::vector<int32_t> row(block), column(block);
    // Holds bare pointers into the vectors above, which must therefore not be resized or destroyed
    // while a reader uses them.
    Data3DPointsData_d buffers;
    buffers.sphericalRange = range.data();
    buffers.sphericalAzimuth = azimuth.data();
    buffers.sphericalElevation = elevation.data();
    buffers.intensity = intensity.data();
    buffers.colorRed = red.data();
    buffers.colorGreen = green.data();
    buffers.colorBlue = blue.data();
    buffers.rowIndex = row.data();
    buffers.columnIndex = column.data();
    const std::string path = files().grid;
    int64_t points = 0;
    for (auto _ : state) {
        Reader reader(path);
        CompressedVectorReader cv = reader.SetUpData3DPointsData(0, block, buffers);
        // A block may be shorter than the buffers, so n is added and not the block size; zero ends
        // the scan.
        while (size_t n = cv.read()) {
            points += int64_t(n);
            benchmark::DoNotOptimize(range.data());
        }
        cv.close();
    }
    state.SetItemsProcessed(points);
}
BENCHMARK(BM_ReadGriddedSphericalScan)->Unit(benchmark::kMillisecond);

void BM_ReadCartesianDoubles(benchmark::State& state)
{
    // 3000000 points make 2929 full blocks of 1024 and a last one of 704, so this case also goes
    // through a partly filled block.
    const size_t block = 1024;
    std::vector<double> x(block), y(block), z(block);
    Data3DPointsData_d buffers;
    buffers.cartesianX = x.data();
    buffers.cartesianY = y.data();
    buffers.cartesianZ = z.data();
    const std::string path = files().cartesian;
    int64_t points = 0;
    for (auto _ : state) {
        Reader reader(path);
        CompressedVectorReader cv = reader.SetUpData3DPointsData(0, block, buffers);
        while (size_t n = cv.read()) {
            points += int64_t(n);
            benchmark::DoNotOptimize(x.data());
        }
        cv.close();
    }
    state.SetItemsProcessed(points);
}
BENCHMARK(BM_ReadCartesianDoubles)->Unit(benchmark::kMillisecond);

} // namespace
