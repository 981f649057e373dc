#include "import/sources/text/AsciiDataSource.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <vector>

#include "import/sources/text/AsciiLineParser.h"
#include "import/sources/text/AsciiPointCount.h"
#include "import/sources/text/TextLineReader.h"
#include "platform/foundation/NormalUtils.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport {

namespace TextColumns {

// Source kind of text files in the scan metadata.
inline constexpr std::int32_t kTextSourceKind = 2;
// Colour of points of a file without colour and intensity columns.
inline constexpr unsigned char kDefaultGrey = 55;

struct AsciiSourceState {
    AsciiSourceState(const std::wstring& path, const TextScanProperties& props)
        : filePath(path), properties(props), separators(props.separators)
    {
        columns.fill(-1);
        metaData.sourceKind = kTextSourceKind;
    }

    double value(std::int32_t kind) const
    {
        const std::int32_t column = columns[static_cast<std::size_t>(kind)];
        if (column < 0 || static_cast<std::size_t>(column) >= values.size())
            return 0.0;
        return values[static_cast<std::size_t>(column)];
    }
    bool hasColumn(std::int32_t kind) const { return columns[static_cast<std::size_t>(kind)] >= 0; }

    std::wstring filePath;
    TextScanProperties properties;
    std::array<std::int32_t, TextColumnAttributeKindCount> columns{};
    TextLineReader reader;
    double fileSize = 0.0;
    std::uint64_t pointsRead = 0;
    std::uint64_t pointEstimate = 0;
    std::uint64_t linesRead = 0;
    std::uint64_t valuesNeeded = 0;
    bool hasClassificationColumn = false;
    Foundation::XVScanMetaData metaData{true, Foundation::XVScanFormat()};
    std::vector<double> values;
    SeparatorTable separators;
};

namespace {

// The low byte of the value truncated to a 32-bit integer; 0 when it does not fit one (huge
// values, infinities, NaN), where the conversion itself would be undefined.
unsigned char lowByteOf(double v)
{
    // Exactly the values whose truncation fits 32 bits; NaN fails both tests.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return 0;
    return static_cast<unsigned char>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) & 0xFFu);
}

// double -> float with the rounding of the floating-point unit, without the undefined
// conversion of values beyond the float range.
float toFloat(double v)
{
    constexpr double kRoundsToMax = 0x1.ffffffp127; // FLT_MAX plus half its last step
    if (!std::isfinite(v) || std::fabs(v) <= static_cast<double>(FLT_MAX))
        return static_cast<float>(v);
    if (std::fabs(v) < kRoundsToMax)
        return std::copysign(FLT_MAX, static_cast<float>(v > 0 ? 1 : -1));
    return v > 0 ? HUGE_VALF : -HUGE_VALF;
}

} // namespace

} // namespace TextColumns

using Foundation::XVScanFormat;
using TextColumns::AsciiSourceState;

AsciiDataSource::AsciiDataSource(const std::wstring& filePath, const TextScanProperties& properties)
    : mState(std::make_shared<AsciiSourceState>(filePath, properties))
{
}

AsciiDataSource::AsciiDataSource(const AsciiDataSource& other) = default;
AsciiDataSource& AsciiDataSource::operator=(const AsciiDataSource& other) = default;

AsciiDataSource::AsciiDataSource(AsciiDataSource&& other) noexcept
    : IXVUserDataSource(other), mState(std::move(other.mState))
{
}

AsciiDataSource& AsciiDataSource::operator=(AsciiDataSource&& other) noexcept
{
    if (this != &other) {
        IXVUserDataSource::operator=(other);
        mState = std::move(other.mState);
    }
    return *this;
}

AsciiDataSource::~AsciiDataSource() = default;

std::uint64_t AsciiDataSource::getPointCt() const { return mState ? mState->pointEstimate : 0; }

double AsciiDataSource::getStatusProgress() const
{
    if (!mState || !mState->reader.isOpen() || mState->fileSize == 0.0)
        return 0.0;
    return static_cast<double>(mState->reader.position()) / mState->fileSize;
}

void AsciiDataSource::getStatusMessage(std::wstring& message) const
{
    std::wostringstream text;
    text << (getPointCt() == 0 ? L"Initializing " : L"Reading ") << L'"' << (mState ? mState->filePath : std::wstring())
         << L'"' << std::ends;
    message = text.str();
}

bool AsciiDataSource::open()
{
    if (!mState) {
        errorCode = ErrorInternal;
        return false;
    }
    AsciiSourceState& s = *mState;
    s.columns.fill(-1);
    s.valuesNeeded = 0;
    XVScanFormat format = s.metaData.scanFormat;
    const auto& kinds = s.properties.columns;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::int32_t kind = kinds[i];
        if (kind == TextColumnIgnored)
            continue;
        s.valuesNeeded = i + 1;
        if (kind < 0 || kind >= TextColumnAttributeKindCount)
            continue;
        s.columns[static_cast<std::size_t>(kind)] = static_cast<std::int32_t>(i);
        if (kind == TextColumnIntensity)
            format.set(XVScanFormat::Intensity);
        if (kind == TextColumnClassification) {
            s.hasClassificationColumn = true;
            format.set(XVScanFormat::Classification);
        }
    }
    if (s.hasColumn(TextColumnRed) && s.hasColumn(TextColumnGreen) && s.hasColumn(TextColumnBlue))
        format.set(XVScanFormat::Color);
    if (s.hasColumn(TextColumnNormalX) && s.hasColumn(TextColumnNormalY) && s.hasColumn(TextColumnNormalZ))
        format.set(XVScanFormat::Normals);
    s.metaData.scanFormat = format;

    s.pointEstimate = ImportUtils::estimateAsciiPointCount(s.filePath);

    if (!s.hasColumn(TextColumnX) || !s.hasColumn(TextColumnY) || !s.hasColumn(TextColumnZ)) {
        errorCode = s.reader.isOpen() ? ErrorNone : ErrorInternal;
        return s.reader.isOpen();
    }

    // Opening again starts over from the first line; a stream reopened in place would stall.
    s.linesRead = 0;
    s.pointsRead = 0;
    skippedInput = {};
    failureReason.clear();
    if (!s.reader.open(Foundation::XVString(s.filePath).getString())) {
        s.fileSize = 0.0;
        failureReason = Foundation::XVString(s.reader.openProblem()).getWString();
        errorCode = ErrorInternal;
        return false;
    }
    s.fileSize = static_cast<double>(s.reader.fileSize());
    errorCode = ErrorNone;
    return true;
}

bool AsciiDataSource::close()
{
    if (mState) {
        AsciiSourceState& s = *mState;
        s.pointsRead = 0;
        s.pointEstimate = 0;
        s.linesRead = 0;
        s.valuesNeeded = 0;
        s.hasClassificationColumn = false;
        s.reader.close();
    }
    errorCode = ErrorNone;
    return true;
}

bool AsciiDataSource::advancePoint()
{
    errorCode = ErrorNone;
    if (!mState || !mState->reader.isOpen())
        return false;
    AsciiSourceState& s = *mState;
    const auto skip = static_cast<std::int64_t>(s.properties.skipLines);
    for (;;) {
        if (s.reader.atEnd())
            return false;
        const char* begin = nullptr;
        const char* end = nullptr;
        const bool got = s.reader.nextLine(begin, end);
        skippedInput.overlongLines = s.reader.overlongLines();
        if (!got) {
            if (s.reader.hasError())
                errorCode = ErrorFile;
            return false;
        }
        ++s.linesRead;
        if (skip > 0 && s.linesRead <= static_cast<std::uint64_t>(skip))
            continue;
        const std::int64_t count = TextColumns::parseLine(begin, end, s.separators, s.valuesNeeded, s.values);
        if (count < 0 || static_cast<std::uint64_t>(count) < s.valuesNeeded)
            continue;
        // A coordinate that is not finite (as written, or once scaled) places no point.
        const double scale = s.properties.scale;
        if (!std::isfinite(s.value(TextColumnX) * scale) || !std::isfinite(s.value(TextColumnY) * scale) ||
            !std::isfinite(s.value(TextColumnZ) * scale)) {
            ++skippedInput.nonFinitePoints;
            continue;
        }
        ++s.pointsRead;
        if (s.pointEstimate < s.pointsRead)
            s.pointEstimate = s.pointsRead;
        return true;
    }
}

void AsciiDataSource::getPosition(Foundation::XVVector3T<double>& position) const
{
    if (!mState)
        return;
    const AsciiSourceState& s = *mState;
    const double scale = s.properties.scale;
    position = {s.value(TextColumnX) * scale, s.value(TextColumnY) * scale, s.value(TextColumnZ) * scale};
}

void AsciiDataSource::getColor(Foundation::XVVector4T<unsigned char>& color) const
{
    if (!mState)
        return;
    const AsciiSourceState& s = *mState;
    using TextColumns::lowByteOf;
    if (s.metaData.scanFormat.hasColor()) {
        color = {lowByteOf(s.value(TextColumnRed)), lowByteOf(s.value(TextColumnGreen)),
                 lowByteOf(s.value(TextColumnBlue)), 255};
    } else if (s.hasColumn(TextColumnIntensity)) {
        const unsigned char grey = lowByteOf(s.value(TextColumnIntensity));
        color = {grey, grey, grey, 255};
    } else {
        color = {TextColumns::kDefaultGrey, TextColumns::kDefaultGrey, TextColumns::kDefaultGrey, 255};
    }
}

void AsciiDataSource::getIntensity(float& intensity) const
{
    if (!mState)
        return;
    const AsciiSourceState& s = *mState;
    intensity = TextColumns::toFloat(s.value(s.hasColumn(TextColumnIntensity) ? TextColumnIntensity : TextColumnZ));
}

void AsciiDataSource::getNormal(unsigned short& normalIndex) const
{
    if (!mState || !mState->metaData.scanFormat.hasNormals())
        return;
    const AsciiSourceState& s = *mState;
    using TextColumns::toFloat;
    const Foundation::XVVector3T<float> normal(toFloat(s.value(TextColumnNormalX)), toFloat(s.value(TextColumnNormalY)),
                                               toFloat(s.value(TextColumnNormalZ)));
    normalIndex = static_cast<unsigned short>(Foundation::NormalUtils::indexForNormal(normal));
}

void AsciiDataSource::getClassification(unsigned char& classification) const
{
    if (!mState)
        return;
    classification =
        mState->hasClassificationColumn ? TextColumns::lowByteOf(mState->value(TextColumnClassification)) : 0;
}

const Foundation::XVScanMetaData& AsciiDataSource::getMetaData() const
{
    static const Foundation::XVScanMetaData empty{true, Foundation::XVScanFormat()};
    return mState ? mState->metaData : empty;
}

bool AsciiDataSource::hasRGB() const { return mState && mState->metaData.scanFormat.hasColor(); }
bool AsciiDataSource::hasNormals() const { return mState && mState->metaData.scanFormat.hasNormals(); }
bool AsciiDataSource::hasReflectance() const { return mState && mState->metaData.scanFormat.hasIntensity(); }
bool AsciiDataSource::hasClassification() const { return mState && mState->hasClassificationColumn; }

} // namespace Velmora::Oravex::ImportExport
