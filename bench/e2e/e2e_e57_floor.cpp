// Floor of the E57 road for the end-to-end benchmark: decodes every field of every scan of the
// file with the library's own E57 reader on one thread, into blocks of doubles, keeping a
// checksum so nothing is optimised away. Prints "floor e57 <points> <seconds>".
//
// usage: e2e_e57_floor FILE

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/e57/E57Reader.h"

using namespace Velmora::Oravex::E57;

// Returns 2 for wrong arguments, 1 when the file cannot be opened or an exception reaches the
// catch, and 0 after a complete run. The result line goes to stdout and messages go to stderr, so
// a caller can parse stdout alone.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_e57_floor FILE\n");
        return 2;
    }
    // The clock starts before the Reader is built and is read after the try block has destroyed
    // it, so opening, headers, decoding and teardown all count.
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t points = 0;
    double checksum = 0.0;
    try {
        Reader reader(argv[1]);
        if (!reader.IsOpen()) {
            std::fprintf(stderr, "e2e_e57_floor: cannot open %s\n", argv[1]);
            return 1;
        }
        constexpr std::size_t kBlock = 65536;
        // One set of column buffers serves every scan. They must not be resized while a block is
        // being read, because b holds raw pointers into them.
        std::vector<double> cx(kBlock), cy(kBlock), cz(kBlock), range(kBlock), az(kBlock), el(kBlock), in(kBlock),
            time(kBlock);
        std::vector<std::uint16_t> red(kBlock), green(kBlock), blue(kBlock);
        std::vector<std::int32_t> row(kBlock), column(kBlock);
        // One array for each 8-bit field, so no two bound fields write to the same memory.
        std::vector<std::int8_t> flags[7];
        for (auto& f : flags)
            f.resize(kBlock);
        for (std::int64_t s = 0; s < reader.GetData3DCount(); ++s) {
            Data3D header;
            // A scan whose header cannot be read is skipped and adds nothing to the point count.
            if (!reader.ReadData3D(s, header))
                continue;
            const PointStandardizedFieldsAvailable& f = header.pointFields;
            Data3DPointsData_d b;
            // Bind only the fields the scan has: every one of them is decoded.
            b.cartesianX = f.cartesianXField ? cx.data() : nullptr;
            b.cartesianY = f.cartesianYField ? cy.data() : nullptr;
            b.cartesianZ = f.cartesianZField ? cz.data() : nullptr;
            b.cartesianInvalidState = f.cartesianInvalidStateField ? flags[0].data() : nullptr;
            b.sphericalRange = f.sphericalRangeField ? range.data() : nullptr;
            b.sphericalAzimuth = f.sphericalAzimuthField ? az.data() : nullptr;
            b.sphericalElevation = f.sphericalElevationField ? el.data() : nullptr;
            b.sphericalInvalidState = f.sphericalInvalidStateField ? flags[1].data() : nullptr;
            b.intensity = f.intensityField ? in.data() : nullptr;
            b.isIntensityInvalid = f.isIntensityInvalidField ? flags[2].data() : nullptr;
            b.colorRed = f.colorRedField ? red.data() : nullptr;
            b.colorGreen = f.colorGreenField ? green.data() : nullptr;
            b.colorBlue = f.colorBlueField ? blue.data() : nullptr;
            b.isColorInvalid = f.isColorInvalidField ? flags[3].data() : nullptr;
            b.rowIndex = f.rowIndexField ? row.data() : nullptr;
            b.columnIndex = f.columnIndexField ? column.data() : nullptr;
            b.returnIndex = f.returnIndexField ? flags[4].data() : nullptr;
            b.returnCount = f.returnCountField ? flags[5].data() : nullptr;
            b.timeStamp = f.timeStampField ? time.data() : nullptr;
            b.isTimeStampInvalid = f.isTimeStampInvalidField ? flags[6].data() : nullptr;
            CompressedVectorReader cv = reader.SetUpData3DPointsData(s, kBlock, b);
            // A read of zero points ends the scan. n may be smaller than kBlock, so only the first
            // n entries of each buffer belong to the current block.
            while (const std::size_t n = cv.read()) {
                points += n;
                // Only the last point of each block enters the checksum, which keeps its cost
                // small beside the decoding. The pointer tests are needed because a buffer not
                // bound for this scan still holds zeros or values of an earlier scan.
                checksum += (b.cartesianX ? cx[n - 1] : 0.0) + (b.sphericalRange ? range[n - 1] : 0.0) +
                            (b.intensity ? in[n - 1] : 0.0) + (b.colorRed ? red[n - 1] : 0) +
                            (b.rowIndex ? row[n - 1] : 0);
            }
            cv.close();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_e57_floor: %s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("floor e57 %llu %.3f checksum %.6g\n", static_cast<unsigned long long>(points), seconds, checksum);
    return 0;
}
