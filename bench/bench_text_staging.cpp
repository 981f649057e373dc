// Throughput of the text import: a 20,000,000-point "x y z i r g b" file read by the text
// source and staged by the data-source processor, and the text parse on its own. The source
// parses its blocks on the TBB workers and staging writes full buffers on a writer thread, so
// the CPUs the process may use (taskset) set how many cores the figure is for.
// The file is made once, in the set-up, inside a fresh temporary folder; the staged files go
// there too, so TMPDIR picks the file system the writes land on (the staged files of one pass
// are 800 MB, and on a slow disk their writes dominate the figure).

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "import/processing/DataSourceProcessor.h"
#include "import/sources/text/AsciiDataSource.h"

namespace {

namespace fs = std::filesystem;
using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;

constexpr std::uint64_t kPoints = 20'000'000;

struct BenchFiles {
    BenchFiles()
    {
        std::random_device rd;
        folder = fs::temp_directory_path() / ("xvbench_text_" + std::to_string(rd()));
        fs::create_directories(folder / "temp");
        file = folder / "scan.pts";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::string block;
        block.reserve(1 << 22);
        std::mt19937_64 random(7);
        char number[32];
        const auto put = [&](double v, int digits) {
            const auto r = std::to_chars(number, number + sizeof number, v, std::chars_format::fixed, digits);
            block.append(number, r.ptr);
        };
        for (std::uint64_t i = 0; i < kPoints; ++i) {
            const std::uint64_t bits = random();
            put(static_cast<double>(i % 100000) * 0.001 - 50.0, 6);
            block += ' ';
            put(static_cast<double>((i / 100000) % 1000) * 0.01 + static_cast<double>(bits & 0xFF) * 1e-6, 6);
            block += ' ';
            put(static_cast<double>((bits >> 8) & 0xFFFF) * 1e-4, 6);
            block += ' ';
            put(static_cast<double>((bits >> 24) & 0x3FF) / 1023.0, 4);
            for (int c = 0; c < 3; ++c) {
                block += ' ';
                const auto r = std::to_chars(number, number + sizeof number, (bits >> (34 + 8 * c)) & 0xFF);
                block.append(number, r.ptr);
            }
            block += '\n';
            if (block.size() > (1 << 22) - 128) {
                std::fwrite(block.data(), 1, block.size(), out);
                block.clear();
            }
        }
        std::fwrite(block.data(), 1, block.size(), out);
        std::fclose(out);
    }
    ~BenchFiles()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    fs::path file;
};

const BenchFiles& benchFiles()
{
    static const BenchFiles files;
    return files;
}

TextScanProperties columnsXyzIrgb()
{
    TextScanProperties properties;
    properties.separators = L" ";
    properties.columns = {0, 1, 2, 3, 4, 5, 6};
    return properties;
}

void TextParseAndStaging(benchmark::State& state)
{
    const BenchFiles& files = benchFiles();
    std::uint64_t staged = 0;
    for (auto _ : state) {
        AsciiDataSource source(files.file.wstring(), columnsXyzIrgb());
        DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"scan", true);
        auto status = std::make_shared<ImportStatusData>();
        status->tempFolder = (files.folder / "temp").wstring();
        processor.setImportData(status);
        ScanImportData scan;
        scan.scanName = L"scan";
        processor.setInput(scan);
        std::wstring message;
        if (processor.preParse(message) != 0 || processor.parsePoints(message) != 0) {
            state.SkipWithError("text pass failed");
            return;
        }
        processor.postParse(message);
        staged += status->pointCount;
        state.PauseTiming();
        for (const auto& path : status->tempPointFiles)
            fs::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(staged));
    state.counters["points"] = static_cast<double>(staged) / static_cast<double>(state.iterations());
}

void TextParseOnly(benchmark::State& state)
{
    const BenchFiles& files = benchFiles();
    std::uint64_t points = 0;
    for (auto _ : state) {
        AsciiDataSource source(files.file.wstring(), columnsXyzIrgb());
        if (!source.open()) {
            state.SkipWithError("open failed");
            return;
        }
        Foundation::XVVector3T<double> position;
        Foundation::XVVector4T<unsigned char> color;
        float intensity = 0;
        while (source.advancePoint()) {
            source.getPosition(position);
            source.getColor(color);
            source.getIntensity(intensity);
            ++points;
        }
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(color);
        benchmark::DoNotOptimize(intensity);
        source.close();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(points));
}

BENCHMARK(TextParseAndStaging)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(TextParseOnly)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
