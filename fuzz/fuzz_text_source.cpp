// libFuzzer target: arbitrary bytes as a text scan file, read through the text source with a
// column layout, separators and skip count taken from the first bytes. Every line is also
// parsed against the plain definition (trim, first character, split, wide string-to-double
// conversion) on lines without NUL bytes; a difference, a crash, a hang or a sanitizer report
// is a fault.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "scanrecords/ImportTextUtils.h"
#include "import/sources/text/AsciiDataSource.h"
#include "import/sources/text/AsciiLineParser.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;

namespace {

const std::filesystem::path& workFile()
{
    static const std::filesystem::path file = xvfuzz::workFolder("text") / "scan.txt";
    return file;
}

const std::wstring kSeparatorSets[] = {L" ", L",", L" ,\t", L";", L"", L"\x00e9", L"\r", L".", L"-"};

void checkLine(const char* begin, const char* end, const std::wstring& separators)
{
    // The shared trim cuts text at a NUL character (its string type holds none); the source
    // treats a NUL byte as an ordinary character, so such lines have no common definition.
    if (std::memchr(begin, 0, static_cast<std::size_t>(end - begin)) != nullptr)
        return;
    std::wstring wide;
    for (const char* p = begin; p < end; ++p)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    const std::wstring trimmed = trim(wide);
    const bool isData = !trimmed.empty() && ((trimmed[0] >= L'0' && trimmed[0] <= L'9') || trimmed[0] == L'-' ||
                                             trimmed[0] == L'+' || trimmed[0] == L'.');
    std::vector<double> fast;
    const std::int64_t count =
        TextColumns::parseLine(begin, end, TextColumns::SeparatorTable(separators), SIZE_MAX, fast);
    if ((count >= 0) != isData)
        __builtin_trap();
    if (!isData)
        return;
    const std::vector<double> reference = splitToDoubles(trimmed, separators);
    if (fast.size() != reference.size() || static_cast<std::size_t>(count) != reference.size())
        __builtin_trap();
    for (std::size_t k = 0; k < fast.size(); ++k)
        if (std::memcmp(&fast[k], &reference[k], sizeof(double)) != 0 &&
            !(std::isnan(fast[k]) && std::isnan(reference[k])))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    TextScanProperties properties;
    properties.separators = kSeparatorSets[data[0] % std::size(kSeparatorSets)];
    properties.skipLines = data[1] % 4;
    // Column kinds from the low nibbles of the second byte's neighbours (0..12).
    const int columns = 3 + data[2] % 6;
    for (int i = 0; i < columns; ++i)
        properties.columns.push_back(static_cast<std::int32_t>((data[2] >> (i % 8)) + i) % 13);
    if (data[2] & 1)
        properties.columns = {0, 1, 2, 3, 4, 5, 6};
    const char* text = reinterpret_cast<const char*>(data + 3);
    const std::size_t length = size - 3;

    // The parser against the definition, line by line (a CR before the LF is dropped).
    const char* lineStart = text;
    for (const char* p = text; p <= text + length; ++p) {
        if (p == text + length || *p == '\n') {
            const char* lineEnd = p;
            if (p < text + length && lineEnd > lineStart && lineEnd[-1] == '\r')
                --lineEnd;
            checkLine(lineStart, lineEnd, properties.separators);
            lineStart = p + 1;
        }
    }

    xvfuzz::writeBytes(workFile(), data + 3, length);

    AsciiDataSource source(workFile().wstring(), properties);
    if (source.open()) {
        Foundation::XVVector3T<double> position;
        Foundation::XVVector4T<unsigned char> color;
        float intensity = 0.0f;
        unsigned short normal = 0;
        unsigned char classification = 0;
        std::uint64_t points = 0;
        while (source.advancePoint()) {
            source.getPosition(position);
            source.getColor(color);
            source.getIntensity(intensity);
            source.getNormal(normal);
            source.getClassification(classification);
            ++points;
        }
        if (source.getPointCt() < points)
            __builtin_trap();
        std::wstring message;
        source.getStatusMessage(message);
        (void)source.getStatusProgress();
        source.close();
    }
    return 0;
}
