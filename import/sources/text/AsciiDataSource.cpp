/*
 * Turns a delimited text scan into a stream of points. open maps the configured columns to
 * attribute kinds, derives the scan format and opens a block pipeline; the first nextRecord starts
 * that pipeline with a copy of the column layout. parseBlock makes records, and marks for skipped
 * input, out of each block; nextRecord walks the blocks, adds up the marks and copies one record
 * at a time into the state, where the getters read it. Call open, advance until false, then close.
 */
#include "import/sources/text/AsciiDataSource.h"

#include <array>
#include <cstring>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <vector>

#include "import/sources/text/AsciiLineParser.h"
#include "import/sources/text/AsciiPointCount.h"
#include "import/sources/text/TextBlockPipeline.h"
#include "import/sources/text/TextLineReader.h"
#include "platform/foundation/NormalUtils.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport {

namespace TextColumns {

// Source kind of text files in the scan metadata.
inline constexpr std::int32_t kTextSourceKind = 2;
// Colour of points of a file without colour and intensity columns.
inline constexpr unsigned char kDefaultGrey = 55;

// What a worker needs to turn a line into a record; fixed from open to close.
struct LineLayout {
    // Column number of each attribute kind, -1 where the file has none. The zeros set here would
    // mean the first column for every kind, so a layout is usable only once layout() has filled
    // it.
    std::array<std::int32_t, TextColumnAttributeKindCount> columns{};
    SeparatorTable separators;
    std::uint64_t valuesNeeded = 0;
    double scale = 1.0;
    bool hasColor = false;
    bool hasNormals = false;
    bool hasClassification = false;

    bool hasColumn(std::int32_t kind) const { return columns[static_cast<std::size_t>(kind)] >= 0; }
};

struct AsciiSourceState {
    AsciiSourceState(const std::wstring& path, const TextScanProperties& props)
        : filePath(path), properties(props), separators(props.separators)
    {
        // Zero is a valid column number, so absence has to be written as -1.
        columns.fill(-1);
        metaData.sourceKind = kTextSourceKind;
    }

    bool hasColumn(std::int32_t kind) const { return columns[static_cast<std::size_t>(kind)] >= 0; }

    LineLayout layout() const
    {
        LineLayout l;
        l.columns = columns;
        l.separators = separators;
        l.valuesNeeded = valuesNeeded;
        l.scale = properties.scale;
        l.hasColor = metaData.scanFormat.hasColor();
        l.hasNormals = metaData.scanFormat.hasNormals();
        l.hasClassification = hasClassificationColumn;
        return l;
    }

    // Back to the state before the first point.
    void resetReading()
    {
        // The pointer refers to a slot of the pipeline and must not outlive the pass that filled
        // it.
        block = nullptr;
        recordIndex = markIndex = 0;
        record = TextRecord();
        position = 0;
        finished = readFailed = false;
    }

    std::wstring filePath;
    TextScanProperties properties;
    std::array<std::int32_t, TextColumnAttributeKindCount> columns{};
    TextBlockPipeline pipeline;
    // The block being handed on, its next record and its next mark.
    const TextBlockPipeline::Slot* block = nullptr;
    std::size_t recordIndex = 0;
    std::size_t markIndex = 0;
    TextRecord record;          // the current point
    std::uint64_t position = 0; // bytes of the file consumed by the lines handed on
    bool finished = false;      // the block ending the file was handed on
    bool readFailed = false;
    double fileSize = 0.0;
    std::uint64_t pointsRead = 0;
    // Starts as the estimate made by open and is raised when more points than that arrive.
    std::uint64_t pointEstimate = 0;
    std::uint64_t valuesNeeded = 0;
    bool hasClassificationColumn = false;
    Foundation::XVScanMetaData metaData{true, Foundation::XVScanFormat()};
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
    // Values wrap instead of being clamped: 300.7 truncates to 300 and gives 44, and -1 gives 255.
    return static_cast<unsigned char>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) & 0xFFu);
}

// double -> float with the rounding of the floating-point unit, without the undefined
// conversion of values beyond the float range.
float toFloat(double v)
{
    constexpr double kRoundsToMax = 0x1.ffffffp127; // FLT_MAX plus half its last step
    if (!std::isfinite(v) || std::fabs(v) <= static_cast<double>(FLT_MAX))
        return static_cast<float>(v);
    // The test is strict because a value exactly halfway rounds to infinity, the even neighbour.
    // 3.4028235e38 lies above FLT_MAX but below the limit and gives FLT_MAX, while 3.5e38 gives
    // infinity.
    if (std::fabs(v) < kRoundsToMax)
        return std::copysign(FLT_MAX, static_cast<float>(v > 0 ? 1 : -1));
    return v > 0 ? HUGE_VALF : -HUGE_VALF;
}

double valueOf(const LineLayout& layout, const std::vector<double>& values, std::int32_t kind)
{
    const std::int32_t column = layout.columns[static_cast<std::size_t>(kind)];
    // An absent column reads as zero, so code that must tell absence from a written 0 asks
    // hasColumn first.
    if (column < 0 || static_cast<std::size_t>(column) >= values.size())
        return 0.0;
    return values[static_cast<std::size_t>(column)];
}

// The record of a data line, as the getters hand it on.
void fillRecord(const LineLayout& layout, const std::vector<double>& values, TextRecord& record)
{
    const auto value = [&](std::int32_t kind) { return valueOf(layout, values, kind); };
    record.x = value(TextColumnX) * layout.scale;
    record.y = value(TextColumnY) * layout.scale;
    record.z = value(TextColumnZ) * layout.scale;
    // Full colour wins over intensity shown as grey, and that wins over the default grey. Alpha is
    // 255 in all three cases.
    if (layout.hasColor) {
        record.color = {lowByteOf(value(TextColumnRed)), lowByteOf(value(TextColumnGreen)),
                        lowByteOf(value(TextColumnBlue)), 255};
    } else if (layout.hasColumn(TextColumnIntensity)) {
        const unsigned char grey = lowByteOf(value(TextColumnIntensity));
        record.color = {grey, grey, grey, 255};
    } else {
        record.color = {kDefaultGrey, kDefaultGrey, kDefaultGrey, 255};
    }
    // Without an intensity column z stands in, as written and not scaled: z 2 with a scale of
    // 0.001 gives the position 0.002 but the intensity 2.
    record.intensity = toFloat(value(layout.hasColumn(TextColumnIntensity) ? TextColumnIntensity : TextColumnZ));
    record.normalIndex = 0;
    // A file without normals keeps index 0; getNormal checks the format so that this 0 is not
    // handed on as a normal.
    if (layout.hasNormals) {
        const Foundation::XVVector3T<float> normal(toFloat(value(TextColumnNormalX)), toFloat(value(TextColumnNormalY)),
                                                   toFloat(value(TextColumnNormalZ)));
        record.normalIndex = static_cast<std::uint16_t>(Foundation::NormalUtils::indexForNormal(normal));
    }
    record.classification = layout.hasClassification ? lowByteOf(value(TextColumnClassification)) : 0;
}

// Parses every line of a block: data lines become records, over-long lines and non-finite
// positions become marks at the record they precede.
void parseBlock(const LineLayout& layout, const TextBlock& block, ParsedBlock& parsed)
{
    // Each thread keeps its vector from block to block, so its capacity can be reused instead of
    // being allocated again for every line.
    thread_local std::vector<double> lineValues;
    std::vector<double>& values = lineValues; // one look-up of the thread's storage per block
    const auto note = [&](std::uint32_t overlong, std::uint32_t nonFinite) {
        const auto before = static_cast<std::uint32_t>(parsed.records.size());
        // Skips in a row share one mark. After one good line, an over-long line and then a
        // non-finite one give the single mark {1, 1, 1}, which belongs before record 1.
        if (parsed.marks.empty() || parsed.marks.back().beforeRecord != before)
            parsed.marks.push_back({before, 0, 0});
        parsed.marks.back().overlongLines += overlong;
        parsed.marks.back().nonFinitePoints += nonFinite;
    };
    forEachLine(
        block, TextLineReader::kMaxLineLength,
        [&](const char* begin, const char* end, std::size_t lineEnd) {
            // A line with a negative count or too few values is dropped without a mark, so it does
            // not show in the skipped counts.
            const std::int64_t count = parseLine(begin, end, layout.separators, layout.valuesNeeded, values);
            if (count < 0 || static_cast<std::uint64_t>(count) < layout.valuesNeeded)
                return;
            // A coordinate that is not finite (as written, or once scaled) places no point.
            const double scale = layout.scale;
            // The scaled product is tested because a finite value can overflow: 1e308 with a scale
            // of 10 is infinite. This comes before the record is added, so a rejected line leaves
            // none behind.
            if (!std::isfinite(valueOf(layout, values, TextColumnX) * scale) ||
                !std::isfinite(valueOf(layout, values, TextColumnY) * scale) ||
                !std::isfinite(valueOf(layout, values, TextColumnZ) * scale)) {
                note(0, 1);
                return;
            }
            TextRecord& record = parsed.records.emplace_back();
            fillRecord(layout, values, record);
            // An offset within the block, not the file; nextRecord adds the block's start to it.
            record.lineEnd = static_cast<std::uint32_t>(lineEnd);
        },
        [&] { note(1, 0); });
}

} // namespace

} // namespace TextColumns

using Foundation::XVScanFormat;
using TextColumns::AsciiSourceState;

AsciiDataSource::AsciiDataSource(const std::wstring& filePath, const TextScanProperties& properties)
    : mState(std::make_shared<AsciiSourceState>(filePath, properties))
{
}

// The copy shares the state through the shared pointer, so advancing or closing one source does
// the same to the other.
AsciiDataSource::AsciiDataSource(const AsciiDataSource& other) = default;
AsciiDataSource& AsciiDataSource::operator=(const AsciiDataSource& other) = default;

AsciiDataSource::AsciiDataSource(AsciiDataSource&& other) noexcept
    : IXVUserDataSource(other), mState(std::move(other.mState))
{
}

// Drops this source's hold on its old state, which is destroyed unless a copy still holds it.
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
    // The size test keeps an empty file from dividing by zero.
    if (!mState || !mState->pipeline.isOpen() || mState->fileSize == 0.0)
        return 0.0;
    return static_cast<double>(mState->position) / mState->fileSize;
}

void AsciiDataSource::getStatusMessage(std::wstring& message) const
{
    std::wostringstream text;
    // The wording follows the point count, so it says Initializing before open and again after
    // close, which sets the count to 0. std::ends adds a null character that becomes part of the
    // string.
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
    // Starts from the flags already held. Each open reads the same properties, so setting the
    // flags again changes nothing.
    XVScanFormat format = s.metaData.scanFormat;
    const auto& kinds = s.properties.columns;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::int32_t kind = kinds[i];
        if (kind == TextColumnIgnored)
            continue;
        // Set before the range check, so a column of unknown kind must still be present on a line,
        // while ignored columns at the end need not be. The order X, Y, Z, ignored, intensity,
        // ignored gives 5.
        s.valuesNeeded = i + 1;
        if (kind < 0 || kind >= TextColumnAttributeKindCount)
            continue;
        // When a kind is listed twice, the later column wins.
        s.columns[static_cast<std::size_t>(kind)] = static_cast<std::int32_t>(i);
        if (kind == TextColumnIntensity)
            format.set(XVScanFormat::Intensity);
        if (kind == TextColumnClassification) {
            s.hasClassificationColumn = true;
            format.set(XVScanFormat::Classification);
        }
    }
    // Colour and normals count only as complete triples; a partial set sets no flag here.
    if (s.hasColumn(TextColumnRed) && s.hasColumn(TextColumnGreen) && s.hasColumn(TextColumnBlue))
        format.set(XVScanFormat::Color);
    if (s.hasColumn(TextColumnNormalX) && s.hasColumn(TextColumnNormalY) && s.hasColumn(TextColumnNormalZ))
        format.set(XVScanFormat::Normals);
    s.metaData.scanFormat = format;

    s.pointEstimate = ImportUtils::estimateAsciiPointCount(s.filePath);

    // A point needs all three coordinates, so without them the pipeline is not opened.
    if (!s.hasColumn(TextColumnX) || !s.hasColumn(TextColumnY) || !s.hasColumn(TextColumnZ)) {
        errorCode = s.pipeline.isOpen() ? ErrorNone : ErrorInternal;
        return s.pipeline.isOpen();
    }

    // Opening again starts over from the first line; a stream reopened in place would stall.
    s.pointsRead = 0;
    s.resetReading();
    // close leaves these two alone, so the counts and the reason of a pass can still be read after
    // it.
    skippedInput = {};
    failureReason.clear();
    if (!s.pipeline.open(Foundation::XVString(s.filePath).getString())) {
        s.fileSize = 0.0;
        failureReason = Foundation::XVString(s.pipeline.openProblem()).getWString();
        errorCode = ErrorInternal;
        return false;
    }
    // Nothing is parsed yet; the first nextRecord starts the pipeline.
    s.fileSize = static_cast<double>(s.pipeline.fileSize());
    errorCode = ErrorNone;
    return true;
}

bool AsciiDataSource::close()
{
    if (mState) {
        AsciiSourceState& s = *mState;
        s.pointsRead = 0;
        s.pointEstimate = 0;
        s.valuesNeeded = 0;
        s.hasClassificationColumn = false;
        s.pipeline.close();
        s.resetReading();
    }
    errorCode = ErrorNone;
    return true;
}

// Gives the next point, or null at the end, after a read failure or when the source is not open;
// of these, the read failure alone sets ErrorFile. The pointer refers to the one record in the
// state, so the next point overwrites it.
const TextColumns::TextRecord* AsciiDataSource::nextRecord()
{
    errorCode = ErrorNone;
    if (!mState || !mState->pipeline.isOpen())
        return nullptr;
    AsciiSourceState& s = *mState;
    // Happens once per opened pipeline. The layout is captured by value, so parsing does not
    // depend on state that this method changes meanwhile. A negative skipLines counts as 0.
    if (!s.pipeline.isStarted())
        s.pipeline.start(s.properties.skipLines > 0 ? static_cast<std::uint64_t>(s.properties.skipLines) : 0,
                         [layout = s.layout()](const TextColumns::TextBlock& block, TextColumns::ParsedBlock& parsed) {
                             TextColumns::parseBlock(layout, block, parsed);
                         });
    for (;;) {
        // Tested first so that calls after the end repeat the same answer, ErrorFile included, and
        // do not ask the pipeline for another block.
        if (s.finished) {
            if (s.readFailed)
                errorCode = ErrorFile;
            return nullptr;
        }
        if (s.block == nullptr) {
            s.block = &s.pipeline.next();
            s.recordIndex = 0;
            s.markIndex = 0;
            // Added only when a block is fetched, so it counts once however many records the block
            // holds.
            skippedInput.overlongLines += s.block->block.overlongBefore;
        }
        const TextColumns::ParsedBlock& parsed = s.block->parsed;
        // What was left out before the next record (or before the end of the block).
        while (s.markIndex < parsed.marks.size() && parsed.marks[s.markIndex].beforeRecord <= s.recordIndex) {
            // A mark counts when the walk reaches its record: one with beforeRecord 2 waits for
            // the call that goes on to the block's third record. One equal to the number of
            // records is taken at the end of the block.
            skippedInput.overlongLines += parsed.marks[s.markIndex].overlongLines;
            skippedInput.nonFinitePoints += parsed.marks[s.markIndex].nonFinitePoints;
            ++s.markIndex;
        }
        if (s.recordIndex < parsed.records.size()) {
            // Copied out of the slot, so the getters can still read the point after the block is
            // released.
            s.record = parsed.records[s.recordIndex++];
            // A block starting at byte 1000 whose line ends at offset 40 gives 1040.
            s.position = s.block->block.start + s.record.lineEnd;
            ++s.pointsRead;
            // Keeps getPointCt from falling below the points handed on: with an estimate of 100,
            // the 101st point raises it to 101.
            if (s.pointEstimate < s.pointsRead)
                s.pointEstimate = s.pointsRead;
            return &s.record;
        }
        const TextColumns::TextBlock& block = s.block->block;
        // Takes in the lines after the block's last record, so progress also moves over text that
        // gave no point.
        s.position = block.start + block.bytes.size();
        s.finished = block.endsFile();
        // Reaches the caller only after the records of this block have been handed on.
        s.readFailed = block.readError;
        s.block = nullptr;
        // Comes last because the block reference points into the slot, which is given back here.
        s.pipeline.release();
    }
}

bool AsciiDataSource::advancePoint() { return nextRecord() != nullptr; }

// Without a state the caller's value stays as it was. After the end the last point is still the
// current one.
void AsciiDataSource::getPosition(Foundation::XVVector3T<double>& position) const
{
    if (!mState)
        return;
    const TextColumns::TextRecord& r = mState->record;
    position = {r.x, r.y, r.z};
}

void AsciiDataSource::getColor(Foundation::XVVector4T<unsigned char>& color) const
{
    if (!mState)
        return;
    const auto& c = mState->record.color;
    color = {c[0], c[1], c[2], c[3]};
}

void AsciiDataSource::getIntensity(float& intensity) const
{
    if (!mState)
        return;
    intensity = mState->record.intensity;
}

void AsciiDataSource::getNormal(unsigned short& normalIndex) const
{
    if (!mState || !mState->metaData.scanFormat.hasNormals())
        return;
    normalIndex = mState->record.normalIndex;
}

// Unlike getNormal, this hands on 0 when the file has no such column.
void AsciiDataSource::getClassification(unsigned char& classification) const
{
    if (!mState)
        return;
    classification = mState->record.classification;
}

const Foundation::XVScanMetaData& AsciiDataSource::getMetaData() const
{
    static const Foundation::XVScanMetaData empty{true, Foundation::XVScanFormat()};
    return mState ? mState->metaData : empty;
}

// These three read the scan format, which close leaves as open set it; hasClassification reads a
// flag that close clears.
bool AsciiDataSource::hasRGB() const { return mState && mState->metaData.scanFormat.hasColor(); }
bool AsciiDataSource::hasNormals() const { return mState && mState->metaData.scanFormat.hasNormals(); }
bool AsciiDataSource::hasReflectance() const { return mState && mState->metaData.scanFormat.hasIntensity(); }
bool AsciiDataSource::hasClassification() const { return mState && mState->hasClassificationColumn; }

} // namespace Velmora::Oravex::ImportExport
