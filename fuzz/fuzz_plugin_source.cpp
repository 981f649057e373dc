// libFuzzer target: plug-in data. A file parser that answers every call of the plug-in interface
// from the fuzz input (scan count, headers with flags, transform and coordinate-system text,
// grid info, point count, and point records with arbitrary doubles) feeds the unstructured and
// structured plug-in sources, and the staging processor over them. No library is loaded: the
// parser is the one a plug-in would hand out. Any crash, hang, leak or sanitizer report is a
// fault.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/FuzzSupport.h"
#include "scanrecords/ScanImportData.h"
#include "import/processing/DataSourceProcessor.h"
#include "import/processing/StructuredDataSourceProcessor.h"
#include "import/sources/plugin/ExternalStructuredDataSource.h"
#include "import/sources/plugin/ExternalUnstructuredDataSource.h"
#include "import/sources/plugin/IXVImportPlugin.h"
#include "scanrecords/status/ImportStatusData.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;

namespace {

// Once the input is used up, the provider returns the lowest value of each range, so this then
// yields -10000 on every call.
double anyDouble(FuzzedDataProvider& in)
{
    // Mostly ordinary coordinates, sometimes raw bit patterns (NaN, infinities, huge values).
    if (in.ConsumeBool()) {
        // The bits are copied with memcpy because reading them through a cast pointer would break
        // the aliasing rules.
        const auto bits = in.ConsumeIntegral<std::uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return in.ConsumeFloatingPointInRange<double>(-1e4, 1e4);
}

// Each of up to 48 bytes becomes one wide character from 0 to 255. Going through unsigned char
// keeps bytes above 127 from turning negative and widening into huge character codes.
XVString anyText(FuzzedDataProvider& in)
{
    const std::string bytes = in.ConsumeRandomLengthString(48);
    std::wstring wide;
    for (unsigned char c : bytes)
        wide += static_cast<wchar_t>(c);
    return XVString(wide);
}

// A parser whose answers come from the fuzz input; the scans and points are drawn up front so
// that every open reads the same file.
class FuzzParser : public IXVImportPluginFileParser {
public:
    struct Scan {
        ExternalScanHeader header;
        ExternalStructuredInfo grid;
        std::uint64_t claimedPoints = 0;
        std::vector<ExternalPointRecord> points;
    };

    // The order of the draws decides which input bytes end up in which field, so adding or moving
    // a draw changes what an existing corpus file means.
    explicit FuzzParser(FuzzedDataProvider& in)
    {
        // One value in sixteen makes every open fail. An exhausted input gives 0 here too, so an
        // empty input means a parser that won't open and has no scans.
        mOpenFails = in.ConsumeIntegralInRange<int>(0, 15) == 0;
        const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 3);
        for (std::size_t s = 0; s < count; ++s) {
            Scan scan;
            ExternalScanHeader& h = scan.header;
            h.name = anyText(in);
            // The range reaches below zero, so negative codes are handed out along with ordinary
            // ones.
            h.sourceKind = in.ConsumeIntegralInRange<std::int32_t>(-1, 2);
            h.coordinateSystem = anyText(in);
            h.isStructured = in.ConsumeBool();
            // About one value in eight is replaced and the rest keep their defaults, so many
            // transforms stay close to the default one.
            for (double& v : h.transform)
                if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
                    v = anyDouble(in);
            h.coordinateMode = in.ConsumeIntegralInRange<std::int32_t>(-1, 2);
            h.hasColor = in.ConsumeBool();
            h.hasIntensity = in.ConsumeBool();
            h.hasNormals = in.ConsumeBool();
            h.hasClassification = in.ConsumeBool();
            h.hasTimestamps = in.ConsumeBool();
            h.geoUnitCode = in.ConsumeIntegral<std::int32_t>();
            ExternalStructuredInfo& g = scan.grid;
            g.azimuthMax = anyDouble(in);
            g.azimuthMin = anyDouble(in);
            g.elevationMax = anyDouble(in);
            g.elevationMin = anyDouble(in);
            g.azimuthStep = anyDouble(in);
            g.elevationStep = anyDouble(in);
            // Half of the draws allow any 32-bit value, negative ones included. The other half
            // stay within 40, so a grid of at most 40 x 40 = 1600 cells often passes the size
            // limit for range-image generation.
            g.rows =
                in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>() : in.ConsumeIntegralInRange<std::int32_t>(0, 40);
            g.columns =
                in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>() : in.ConsumeIntegralInRange<std::int32_t>(0, 40);
            const auto points = in.ConsumeIntegralInRange<std::size_t>(0, 600);
            // Stopping when the input runs out avoids filling the list with up to 600 identical
            // points made from exhausted draws.
            for (std::size_t i = 0; i < points && in.remaining_bytes() > 0; ++i) {
                ExternalPointRecord p;
                p.x = anyDouble(in);
                p.y = anyDouble(in);
                p.z = anyDouble(in);
                if (in.ConsumeBool()) {
                    p.normalX = anyDouble(in);
                    p.normalY = anyDouble(in);
                    p.normalZ = anyDouble(in);
                }
                // Red alone leaves the byte range, on both sides, so the conversion to an 8-bit
                // colour meets values such as -300 and 600.
                p.red = in.ConsumeIntegralInRange<std::int32_t>(-300, 600);
                p.green = in.ConsumeIntegral<std::uint8_t>();
                p.blue = in.ConsumeIntegral<std::uint8_t>();
                p.alpha = in.ConsumeIntegral<std::uint8_t>();
                p.intensity = anyDouble(in);
                p.positionValid = in.ConsumeIntegralInRange<int>(0, 5) != 0;
                p.azimuth = static_cast<float>(anyDouble(in));
                p.elevation = static_cast<float>(anyDouble(in));
                p.timestamp = anyDouble(in);
                p.classification = in.ConsumeIntegral<std::uint8_t>();
                scan.points.push_back(p);
            }
            // Half of the scans claim an arbitrary count that need not match the records held: a
            // scan with 3 points may claim billions. Readers must end on the refused read, not on
            // the claim.
            scan.claimedPoints = in.ConsumeBool() ? in.ConsumeIntegral<std::uint64_t>() : scan.points.size();
            mScans.push_back(std::move(scan));
        }
    }

    // The path is ignored. Opening rewinds to the first point but keeps the selected scan, and the
    // outcome is the same on every call.
    bool openFile(const XVString&) override
    {
        mOpen = !mOpenFails;
        mNext = 0;
        return mOpen;
    }
    bool closeFile() override
    {
        mOpen = false;
        return true;
    }
    std::uint64_t getScanCount() override { return mScans.size(); }
    // An index past the end gets a default header instead of an error, which is what the sources
    // see on the extra pass of the target.
    ExternalScanHeader getScanHeader(std::uint64_t i) override
    {
        return i < mScans.size() ? mScans[i].header : ExternalScanHeader{};
    }
    ExternalStructuredInfo getStructuredInfo(std::uint64_t i) override
    {
        return i < mScans.size() ? mScans[i].grid : ExternalStructuredInfo{};
    }
    // Needs an open file. A refused index changes neither the selection nor the read position; an
    // accepted one rewinds, so a scan can be read again from its start.
    bool selectScan(std::uint64_t i) override
    {
        if (!mOpen || i >= mScans.size())
            return false;
        mSelected = i;
        mNext = 0;
        return true;
    }
    // Returns false when closed, without a valid scan, or after the last record, and then leaves
    // the caller's point untouched. The scan check also covers an empty list, where the selection
    // is still 0.
    bool readNextPoint(ExternalPointRecord& point) override
    {
        if (!mOpen || mSelected >= mScans.size() || mNext >= mScans[mSelected].points.size())
            return false;
        point = mScans[mSelected].points[mNext++];
        return true;
    }
    std::uint64_t getPointCount() override { return mSelected < mScans.size() ? mScans[mSelected].claimedPoints : 0; }

    const std::vector<Scan>& scans() const { return mScans; }

private:
    std::vector<Scan> mScans;
    bool mOpenFails = false;
    bool mOpen = false;
    std::size_t mSelected = 0;
    std::size_t mNext = 0;
};

// Makes every getter call after each successful advance, in the order a consumer might use. The
// 5000 limit lies above the 600 records a scan can hold, and bounds sources that take their length
// from a claimed grid.
template <typename Source>
void readAll(Source& source)
{
    if (!source.open())
        return;
    std::wstring message;
    source.getStatusMessage(message);
    (void)source.getPointCt();
    (void)source.getMetaData();
    for (int i = 0; i < 5000 && source.advancePoint(); ++i) {
        Foundation::XVVector3T<double> position;
        Foundation::XVVector4T<unsigned char> colour;
        float intensity = 0;
        unsigned short normal = 0;
        source.getPosition(position);
        source.getColor(colour);
        source.getIntensity(intensity);
        source.getNormal(normal);
        (void)source.getStatusProgress();
    }
    source.close();
}

// Runs one processor over a fresh record. Record and scan carry the same structured flag, and both
// must be set before processing starts. The output goes into a subfolder of the scratch folder, so
// the target can remove it in one call.
void stage(PointCloudProcessor& processor, const std::wstring& name, bool structured)
{
    auto record = std::make_shared<ImportStatusData>();
    record->isStructured = structured;
    record->setTempFolder(xvfuzz::workFolder("plugin").wstring());
    record->setOutputFolder((xvfuzz::workFolder("plugin") / "out").wstring());
    ScanImportData scan;
    scan.scanName = name;
    scan.filePath = (xvfuzz::workFolder("plugin") / "input.fz").wstring();
    scan.isStructured = structured;
    processor.setImportData(record);
    processor.setInput(scan);
    processor.processScan();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // The unit lookup goes through the coordinate-system library, which is slow: now and then.
    const std::wstring unitText = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? L"EPSG:2056" : L"";
    // Staging and range-image generation write files and previews: also only now and then.
    const bool runProcessors = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    // Built after the two switches above are drawn. If it came first it could use up the input,
    // and exhausted draws give 0, which would turn the slow work on.
    FuzzParser parser(in);
    const std::wstring path = (xvfuzz::workFolder("plugin") / "input.fz").wstring();
    const std::uint64_t scanCount = parser.scans().size();

    // With 2 scans the indexes are 0, 1 and 2; without scans the body still runs once, for index
    // 0.
    for (std::uint64_t index = 0; index <= scanCount; ++index) { // one index past the end
        {
            // All sources share one parser, including its selection and read position. The blocks
            // end each source's life before the next one is created.
            ExternalUnstructuredDataSource source(&parser, path, index);
            if (!unitText.empty())
                source.updateUnitScale(XVString(unitText));
            readAll(source);
        }
        {
            ExternalStructuredDataSource source(&parser, path, index);
            readAll(source);
            Foundation::XVVector2T<float> azEl;
            // Asked after the source was closed, or after its open failed, so both calls also run
            // without a current point.
            source.getAzEl(azEl);
            (void)source.getStructuredScanInfo();
        }
        // The extra index has no scan to look up, so this must come before the access to the scan
        // list below.
        if (index == scanCount)
            break;
        if (!runProcessors)
            continue;
        const auto& scan = parser.scans()[index];
        {
            ExternalUnstructuredDataSource source(&parser, path, index);
            // The processor's point type follows the header: kind 1 or timestamps take the
            // extended point, everything else the basic one. Kind 0 with timestamps is therefore
            // staged as extended.
            if (scan.header.sourceKind == 1 || scan.header.hasTimestamps) {
                DataSourceProcessor<ExtendedOctreeImportPoint> processor(source, L"fuzz", false);
                stage(processor, L"fuzz", false);
            } else {
                DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"fuzz", true);
                stage(processor, L"fuzz", false);
            }
        }
        // Range-image generation only for small grids: the grid size is the plug-in's claim.
        const std::int64_t cells = std::int64_t(scan.grid.rows) * std::int64_t(scan.grid.columns);
        // The product is formed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass, but
        // here it is 4294967296 and is skipped. A single negative side gives a negative product
        // and is skipped too.
        if (scan.header.isStructured && cells >= 0 && cells <= 4096) {
            ExternalStructuredDataSource source(&parser, path, index);
            StructuredDataSourceProcessor<> processor(source, L"fuzz");
            stage(processor, L"fuzz", true);
        }
    }
    // The folder exists only if a processor wrote to it; the error code keeps a failed removal
    // from throwing out of the target.
    std::error_code ec;
    std::filesystem::remove_all(xvfuzz::workFolder("plugin") / "out", ec);
    xvfuzz::forgetAnalyticsEvents();
    return 0;
}
