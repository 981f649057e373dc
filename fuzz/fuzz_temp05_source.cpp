// libFuzzer target: arbitrary bytes cut into up to four staged point files (".temp05") and
// read back through the temporary-file sources of all three record types, with and without
// deletion after reading. Any crash, hang, leak or sanitizer report is a fault.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "scanrecords/points/ImportPoints.h"
#include "import/sources/tempfile/TempFileStructuredDataSource.h"
#include "import/sources/tempfile/TempFileUnstructuredDataSource.h"

using namespace Velmora::Oravex;

namespace {

std::vector<std::wstring> writeFiles(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::wstring> files;
    if (size == 0)
        return files;
    // Byte 0: number of files (1..4); then each file's length as two bytes, then the bytes.
    const std::size_t count = 1 + (data[0] & 3);
    ++data;
    --size;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = size;
        if (i + 1 < count && size >= 2) {
            length = std::size_t(data[0]) | (std::size_t(data[1]) << 8);
            data += 2;
            size -= 2;
            if (length > size)
                length = size;
        }
        const auto path = xvfuzz::workFolder("temp05") / ("scan_inter7_0" + std::to_string(i) + ".temp05");
        xvfuzz::writeBytes(path, data, length);
        files.push_back(path.wstring());
        data += length;
        size -= length;
    }
    return files;
}

template <typename Source>
void drain(Source& source)
{
    if (!source.open())
        return;
    (void)source.getPointCt();
    Foundation::XVVector3T<double> position;
    Foundation::XVVector4T<unsigned char> color;
    float intensity = 0;
    std::wstring message;
    while (source.advancePoint()) {
        source.getPosition(position);
        source.getColor(color);
        source.getIntensity(intensity);
        if constexpr (requires { source.getAzEl(std::declval<Foundation::XVVector2T<float>&>()); }) {
            Foundation::XVVector2T<float> azEl;
            source.getAzEl(azEl);
        }
    }
    (void)source.getStatusProgress();
    source.getStatusMessage(message);
    source.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        const auto files = writeFiles(data, size);
        ImportExport::TempFileUnstructuredDataSource<ImportExport::BasicOctreeImportPoint> basic(files, false);
        drain(basic);
        ImportExport::TempFileUnstructuredDataSource<ImportExport::ExtendedOctreeImportPoint> extended(files, false);
        drain(extended);
        ImportExport::TempFileStructuredDataSource structured(files, true);
        drain(structured);
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(xvfuzz::workFolder("temp05"), ignored))
        std::filesystem::remove(entry.path(), ignored);
    return 0;
}
