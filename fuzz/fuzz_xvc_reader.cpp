// libFuzzer target: arbitrary bytes as a .xvc range image (and optionally its .diff side file)
// through the file probe, the reader, the tile emitter, the panorama fill and the spherical
// point source. Any crash, hang, leak or sanitizer report is a fault.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "import/sources/tempfile/SphericalDataSource.h"
#include "rangeimage/reader/OptimizedEmitter.h"
#include "rangeimage/reader/SphericalScanReader.h"

using namespace Velmora::Oravex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0: bit 0 loads colour, bit 1 splits a .diff file off the front (its length in the
    // next two bytes), bits 2..3 pick the step of the point source.
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    const auto xvcPath = xvfuzz::workFolder("xvc") / "input.xvc";
    const auto diffPath = xvfuzz::workFolder("xvc") / "input.diff";
    std::filesystem::remove(diffPath);
    if ((mode & 2) && size >= 2) {
        std::size_t diffSize = std::size_t(data[0]) | (std::size_t(data[1]) << 8);
        data += 2;
        size -= 2;
        if (diffSize > size)
            diffSize = size;
        xvfuzz::writeBytes(diffPath, data, diffSize);
        data += diffSize;
        size -= diffSize;
    }
    xvfuzz::writeBytes(xvcPath, data, size);
    const Foundation::XVString path(xvcPath.string());

    (void)Data::SphericalScanReader::validateFile(path);
    {
        Data::SphericalScanReader reader(path, 1 + (mode >> 4), (mode & 1) != 0);
        Data::OptimizedEmitter emitter(reader);
        double sum = 0;
        while (emitter.emitNextTile([&](const Data::SphericalScanReader::RawPixel& pixel, std::uint64_t,
                                        std::uint64_t) { sum += pixel.x + pixel.color.w; })) {
        }
        (void)reader.getRawPixel(0, 0);
        (void)reader.getRawPixel(reader.columnCount() + 3, reader.rowCount() + 3);
        const std::uint64_t diffs = reader.getDiffPointCount();
        if (diffs)
            (void)reader.getDiffPoint(diffs - 1).x;
        if (reader.isValid() && reader.rowCount() * reader.columnCount() <= 1000000) {
            std::vector<std::vector<Data::PanoramicPoint>> cells(
                reader.rowCount(), std::vector<Data::PanoramicPoint>(reader.columnCount()));
            reader.copyToPanoramicPoints(cells);
        }
    }
    Data::SphericalDataSource source(path, 250, 1 + ((mode >> 2) & 3));
    if (source.open()) {
        Foundation::XVVector3T<double> position;
        Foundation::XVVector2T<float> azEl;
        while (source.advancePoint()) {
            source.getPosition(position);
            source.getAzEl(azEl);
            (void)source.getStatusProgress();
        }
    }
    (void)source.getStatusProgress();
    source.close();
    return 0;
}
