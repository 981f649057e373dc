/*
 * Stages the points of an E57 file, with one result for each group of scans that share an origin.
 * preParse must run first: it builds originGroups from the pose translations and sets the expected
 * count. parsePoints walks the groups and calls stageScan for each member, which reads blocks,
 * rotates the points and hands them to the staging buffer. The status record collects the current
 * group's files and counts; it is reset before each group and copied into mGroupResults after it.
 * Reader exceptions in stageScan are left to parsePoints, which turns them into an error code.
 */
#include "import/processing/e57/E57PointCloudProcessor.h"

#include "scanrecords/ImportTextUtils.h"
#include "scanrecords/ScanNameUtils.h"
#include "import/processing/ProcessingConstants.h"
#include "import/sources/e57/E57ScanChecks.h"
#include "platform/e57/E57Reader.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVMath.h"
#include "platform/foundation/XVTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace Velmora::Oravex::ImportExport {

using namespace Foundation;

namespace {

// Applies to each axis on its own. E57 coordinates are in metres, so this is a hundredth of a
// millimetre.
constexpr double kOriginTolerance = 1e-5;
constexpr double kDefaultMaxRange = 300.0;
constexpr const wchar_t* kMessageReadError = L"E57 read data 3d error!";
constexpr const wchar_t* kMessageCancelled = L"E57PointCloudProcessor::parsePoints() --> Cancelled";

// The rotation of the pose quaternion. The quaternion is normalised first, so a file whose
// quaternion is not of unit length does not scale its points; a zero or non-finite one
// leaves the points unrotated.
XVRotationMatrix poseRotation(const E57::Quaternion& q)
{
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // Written as a negated comparison so that NaN takes this branch as well.
    if (!(n > 0.0) || !std::isfinite(n))
        return XVRotationMatrix::identity();
    const double w = q.w / n, x = q.x / n, y = q.y / n, z = q.z / n;
    // Rows of the matrix for a column vector. With w = z = 0.7071 and x = y = 0 they are (0, -1,
    // 0), (1, 0, 0) and (0, 0, 1), a quarter turn that takes the x axis to the y axis.
    return XVRotationMatrix::fromRowMajor(
        XVVector3T<double>(w * w + x * x - y * y - z * z, 2.0 * (x * y - w * z), 2.0 * (x * z + w * y)),
        XVVector3T<double>(2.0 * (x * y + w * z), w * w - x * x + y * y - z * z, 2.0 * (y * z - w * x)),
        XVVector3T<double>(2.0 * (x * z - w * y), 2.0 * (y * z + w * x), w * w - x * x - y * y + z * z));
}

// trunc(v) as an integer; values outside the 32-bit range are pinned, NaN reads as 0.
std::int64_t truncated(double v)
{
    // NaN is the one value that differs from itself. It has to go before the clamp, which would
    // let it through to the cast.
    if (!(v == v))
        return 0;
    // Pinned before the cast, because converting a double that does not fit the integer type is
    // undefined.
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, double(INT_MIN), double(INT_MAX))));
}

// (value - minimum) * 255 / range in integer arithmetic, pinned to 0..255 (a value past the
// limits never wraps); 0 when the range is not above 0.
std::int64_t colourChannel(std::uint16_t value, std::int64_t minimum, std::int64_t range)
{
    if (range <= 0)
        return 0;
    // The product is formed in 64 bits and divided last. A value of 32768 with minimum 0 and range
    // 65535 gives 8355840 / 65535 = 127; a value of 300 with range 255 gives 300, pinned to 255.
    return std::clamp<std::int64_t>((static_cast<std::int64_t>(value) - minimum) * 255 / range, 0, 255);
}

// The staged intensity, 0..255. Limits of at most 1 are taken as a 0..1 scale; wider limits
// are scaled into 0..255 from their minimum; limits that span nothing give the fixed value 0.
float stagedIntensity(double value, double range, double minimum)
{
    if (!(range > 0.0))
        return 0.0f;
    // A value of 0.5 with limits 0 to 1 gives 127.5, staged as 127. A value of 0 with limits -2048
    // to 2047 gives 2048 * 255 / 4095, also staged as 127. The minimum plays no part in the first
    // case.
    const double i = range <= 1.0 ? value * 255.0 : (value - minimum) * 255.0 / range;
    // The negation sends NaN to 0 too, so the cast to int below sees only values between 0 and
    // 255.
    if (!(i > 0.0))
        return 0.0f;
    if (i >= 255.0)
        return 255.0f;
    return static_cast<float>(static_cast<int>(i));
}

// Block buffers of one scan, allocated for the fields it has.
struct ScanBuffers {
    std::vector<double> x, y, z, range, azimuth, elevation, intensity;
    std::vector<std::int8_t> invalid;
    std::vector<std::uint16_t> red, green, blue;
    std::vector<std::int32_t> row, column;
};

// Returns null for a field the scan lacks, which leaves it unbound. The pointer holds only as long
// as the vector is neither resized nor destroyed.
template <typename T>
T* allocate(std::vector<T>& v, bool wanted, std::size_t n)
{
    if (!wanted)
        return nullptr;
    v.assign(n, T{});
    return v.data();
}

} // namespace

E57PointCloudProcessor::E57PointCloudProcessor() = default;

E57PointCloudProcessor::~E57PointCloudProcessor() = default;

void E57PointCloudProcessor::initImportData(ImportStatusData& data)
{
    // The base goes first, so the two values below stand whatever it sets.
    PointCloudProcessorImplBase<BasicOctreeImportPoint>::initImportData(data);
    data.scanSourceType = E57SourceKind;
    data.isTerrestrial = true;
}

// The result is the fixed default whether or not the file can be read; reading the first header
// only decides if scanner is emptied.
double E57PointCloudProcessor::getMaxRange(std::wstring& file, std::wstring& scanner)
{
    try {
        const E57::Reader reader(toString(file));
        E57::Data3D header;
        if (reader.ReadData3D(0, header))
            scanner.clear();
    } catch (const std::exception&) {
    }
    return kDefaultMaxRange;
}

// The position in the list is the scan's index in the file, and the grouping relies on that. So
// one unreadable header gives an empty list, not a shorter one with shifted indices.
std::vector<XVVector3T<double>> E57PointCloudProcessor::getAllScanTransforms()
{
    std::vector<XVVector3T<double>> translations;
    try {
        const E57::Reader reader(toString(getInput().filePath));
        const std::int64_t count = reader.GetData3DCount();
        // The bound keeps each index within int, the type in which the groups store it.
        for (std::int64_t i = 0; i < count && i <= INT32_MAX; ++i) {
            E57::Data3D header;
            if (!reader.ReadData3D(i, header))
                return {};
            const E57::Translation& t = header.pose.translation;
            translations.emplace_back(t.x, t.y, t.z);
        }
    } catch (const std::exception&) {
        return {};
    }
    return translations;
}

// Puts each index into exactly one group, with the groups ordered by their lowest index. Members
// are compared with the group's first scan and not with each other. For x values 0, 0.000008 and
// 0.000016, the second joins the first, but the third is 0.000016 away from it and opens a group
// of its own.
std::vector<std::vector<int>> E57PointCloudProcessor::getScanIdWithSameOrigins(
    const std::vector<XVVector3T<double>>& translations)
{
    std::vector<std::vector<int>> groups;
    std::vector<bool> assigned(translations.size(), false);
    for (std::size_t i = 0; i < translations.size(); ++i) {
        if (assigned[i])
            continue;
        std::vector<int> group{static_cast<int>(i)};
        for (std::size_t j = i + 1; j < translations.size(); ++j) {
            const XVVector3T<double>& a = translations[i];
            const XVVector3T<double>& b = translations[j];
            if (!assigned[j] && XVMath::equals(a.x, b.x, kOriginTolerance) &&
                XVMath::equals(a.y, b.y, kOriginTolerance) && XVMath::equals(a.z, b.z, kOriginTolerance)) {
                group.push_back(static_cast<int>(j));
                assigned[j] = true;
            }
        }
        assigned[i] = true;
        groups.push_back(std::move(group));
    }
    return groups;
}

PointCloudProcessor::ErrorCode E57PointCloudProcessor::preParse(std::wstring& message)
{
    // Outside the try block because the transforms are read through a separate reader whose
    // exceptions are caught there.
    originGroups = getScanIdWithSameOrigins(getAllScanTransforms());
    try {
        E57::Reader reader(toString(getInput().filePath));
        E57::E57Root root;
        if (!reader.GetE57Root(root))
            return ErrorCode::ErrorInternal;
        std::uint64_t expected = 0;
        for (const std::vector<int>& group : originGroups)
            for (const int m : group) {
                std::int64_t rows = 0, columns = 0, points = 0, groups = 0, largest = 0;
                bool byColumn = false;
                // A scan whose sizes cannot be read, or that has no points, adds nothing and is no
                // error here; stageScan judges it later. The total includes points marked invalid,
                // so it can exceed the number staged.
                if (reader.GetData3DSizes(m, rows, columns, points, groups, largest, byColumn) && points > 0)
                    expected += static_cast<std::uint64_t>(points);
            }
        setExpectedPointCount(expected);
        reader.Close();
        return ErrorCode::ErrorNone;
    } catch (const std::exception&) {
        message += kMessageReadError;
        return ErrorCode::ErrorInternal;
    }
}

// Adds one scan to the current group's staged points. The caller must have checked that a status
// record exists. groupColour and groupIntensity go in and out: once a scan of the group has the
// field, they stay true for the scans after it. A scan with no points or no coordinates returns
// ErrorNone, so the group goes on without it.
PointCloudProcessor::ErrorCode E57PointCloudProcessor::stageScan(const E57::Reader& reader, int m,
                                                                 std::uint64_t fileBytes, bool& groupColour,
                                                                 bool& groupIntensity, std::wstring& message)
{
    ImportStatusData& status = *statusRecord();
    E57::Data3D header;
    if (!reader.ReadData3D(m, header))
        return ErrorCode::ErrorInternal;

    status.applyRangeFilter = !header.sensorVendor.empty();
    // Each scan of the group overwrites these values, so the last one's stay; the grouping keeps
    // them within the tolerance of the first.
    status.translation[0] = header.pose.translation.x;
    status.translation[1] = header.pose.translation.y;
    status.translation[2] = header.pose.translation.z;
    // The record carries no rotation because the points themselves are rotated below. The
    // translation is not added to them and has to travel in the record.
    status.rotation[0] = status.rotation[1] = status.rotation[2] = 0.0;
    const XVRotationMatrix rotation = poseRotation(header.pose.rotation);

    std::int64_t rows = 0, columns = 0, points = 0, groups = 0, largest = 0;
    bool byColumn = false;
    if (!reader.GetData3DSizes(m, rows, columns, points, groups, largest, byColumn))
        return ErrorCode::ErrorInternal;
    // Tested before the extent check, so an empty scan does not fail the whole file.
    if (points == 0)
        return ErrorCode::ErrorNone;
    E57ScanExtent extent;
    // The sizes are the file's own claims. They have to pass this check, which also supplies the
    // block size, before memory is allocated from them.
    if (!checkScanExtent(rows, columns, points, groups, largest, fileBytes, extent))
        return ErrorCode::ErrorInternal;

    const E57::PointStandardizedFieldsAvailable& f = header.pointFields;
    const bool hasCartesian = f.cartesianXField && f.cartesianYField && f.cartesianZField;
    const bool hasSpherical = f.sphericalRangeField && f.sphericalAzimuthField && f.sphericalElevationField;
    if (!hasCartesian && !hasSpherical)
        return ErrorCode::ErrorNone; // no coordinates: nothing to stage
    // Cartesian coordinates win when both sets are there. The exception is a scan where only the
    // spherical set has an invalid state, because that state belongs to the set that is then read.
    const bool spherical =
        !hasCartesian || (hasSpherical && !f.cartesianInvalidStateField && f.sphericalInvalidStateField);
    const bool hasInvalid = f.cartesianInvalidStateField || f.sphericalInvalidStateField;

    // All three channels are needed; a scan with only red and green counts as one without colour.
    const bool colour = f.colorRedField && f.colorGreenField && f.colorBlueField;
    const E57::ColorLimits& c = header.colorLimits;
    // Limits 0 to 255 give range 255 and minimum 0, which leaves a channel as it is; limits 0 to
    // 65535 divide it by 257. Without colour these values are not used.
    const std::int64_t redRange = colour ? truncated(c.colorRedMaximum - c.colorRedMinimum) : 1;
    const std::int64_t greenRange = colour ? truncated(c.colorGreenMaximum - c.colorGreenMinimum) : 1;
    const std::int64_t blueRange = colour ? truncated(c.colorBlueMaximum - c.colorBlueMinimum) : 1;
    const std::int64_t redMin = colour ? truncated(c.colorRedMinimum) : 0;
    const std::int64_t greenMin = colour ? truncated(c.colorGreenMinimum) : 0;
    const std::int64_t blueMin = colour ? truncated(c.colorBlueMinimum) : 0;
    const bool intensity = f.intensityField;
    const double intensityRange = header.intensityLimits.intensityMaximum - header.intensityLimits.intensityMinimum;
    const double intensityMin = header.intensityLimits.intensityMinimum;
    groupColour = groupColour || colour;
    groupIntensity = groupIntensity || intensity;

    const std::size_t n = extent.blockSize;
    // Owns the memory that bind points into, so it must live as long as the block reader made from
    // it.
    ScanBuffers b;
    E57::Data3DPointsData_d bind;
    bind.cartesianX = allocate(b.x, !spherical, n);
    bind.cartesianY = allocate(b.y, !spherical, n);
    bind.cartesianZ = allocate(b.z, !spherical, n);
    bind.sphericalRange = allocate(b.range, spherical, n);
    bind.sphericalAzimuth = allocate(b.azimuth, spherical, n);
    bind.sphericalElevation = allocate(b.elevation, spherical, n);
    std::int8_t* invalid = allocate(b.invalid, hasInvalid, n);
    // One buffer serves whichever state is bound, and the Cartesian one wins when both exist. With
    // neither, invalid is null and the other branch binds nothing.
    if (f.cartesianInvalidStateField)
        bind.cartesianInvalidState = invalid;
    else
        bind.sphericalInvalidState = invalid;
    bind.intensity = allocate(b.intensity, intensity, n);
    bind.colorRed = allocate(b.red, colour, n);
    bind.colorGreen = allocate(b.green, colour, n);
    bind.colorBlue = allocate(b.blue, colour, n);
    bind.rowIndex = allocate(b.row, f.rowIndexField, n);
    bind.columnIndex = allocate(b.column, f.columnIndexField, n);

    E57::CompressedVectorReader block = reader.SetUpData3DPointsData(m, n, bind);
    XVScanFormat format;
    // Taken from the group's flags, not the scan's. If the first scan has colour and the second
    // has none, the format still says colour, and the second scan's points are staged as black.
    format.set(XVScanFormat::Intensity, groupIntensity);
    format.set(XVScanFormat::Color, groupColour);

    // Each read refills the same buffers from the start and returns how many entries are new, 0 at
    // the end. The last block may be shorter than n, so entries from got onwards are stale.
    for (std::size_t got = block.read(); got > 0; got = block.read()) {
        for (std::size_t k = 0; k < got; ++k) {
            if (hasInvalid && b.invalid[k] != 0)
                continue;
            XVVector3T<double> p;
            if (spherical) {
                const double r = b.range[k], a = b.azimuth[k], e = b.elevation[k];
                // Angles are in radians and the elevation counts from the xy plane: range 10,
                // azimuth of a quarter turn and elevation 0 give about (0, 10, 0).
                p = XVVector3T<double>(r * std::cos(e) * std::cos(a), r * std::cos(e) * std::sin(a), r * std::sin(e));
            } else {
                p = XVVector3T<double>(b.x[k], b.y[k], b.z[k]);
            }
            std::int64_t red = 0, green = 0, blue = 0;
            if (colour) {
                red = colourChannel(b.red[k], redMin, redRange);
                green = colourChannel(b.green[k], greenMin, greenRange);
                blue = colourChannel(b.blue[k], blueMin, blueRange);
            }
            // Without an intensity field the integer mean of the scaled channels stands in: 100,
            // 150 and 201 give 451 / 3 = 150. With no colour either, it is 0.
            const float staged = intensity ? stagedIntensity(b.intensity[k], intensityRange, intensityMin)
                                           : static_cast<float>((red + green + blue) / 3);
            // Set only when a point is about to be staged, so a scan whose points are all invalid
            // leaves the format alone.
            status.scanFormat = format;

            BasicOctreeImportPoint point;
            point.position = rotation * p;
            point.color.x = static_cast<unsigned char>(red);
            point.color.y = static_cast<unsigned char>(green);
            point.color.z = static_cast<unsigned char>(blue);
            point.intensity = staged;
            // Only a failed write ends the scan; other results of the call are passed over.
            if (addPointToTempFile(point) == AddPointWriteFailed)
                return ErrorCode::ErrorInternal;
            if (isCancelled()) {
                message += kMessageCancelled;
                block.close();
                return ErrorCode::ErrorCancelled;
            }
        }
    }
    block.close();
    return ErrorCode::ErrorNone;
}

// Stages the groups in order and stops at the first error. Results of groups finished by then stay
// in mGroupResults.
PointCloudProcessor::ErrorCode E57PointCloudProcessor::parsePoints(std::wstring& message)
{
    ActiveStatus active(*this);
    ImportStatusData* const status = active.get();
    if (status == nullptr)
        return ErrorCode::ErrorInternal;
    mGroupResults.clear();

    // The staging stem changes per group when there are several; the scan record and the
    // staging buffer are restored on every way out.
    const ScanImportData original = getInput();
    // Read before the loop, because setInput below changes the scan record.
    const std::wstring outputFile = getOutputFileName();
    // Declared after original, so it is destroyed first and its reference is still valid in the
    // destructor. This also covers exceptions, as the object lies outside the try block.
    struct Restore {
        E57PointCloudProcessor& processor;
        const ScanImportData& input;
        ~Restore()
        {
            processor.setInput(input);
            processor.releaseStagingBuffer();
        }
    } restore{*this, original};

    try {
        const std::wstring& path = original.filePath;
        E57::Reader reader(toString(path));
        E57::E57Root root;
        if (!reader.GetE57Root(root))
            return ErrorCode::ErrorInternal;
        // Every group holds at least one scan, so more groups than scans means the groups do not
        // belong to this file. A negative count is raised to 0 first, since the cast would turn it
        // into a huge number.
        if (originGroups.size() > static_cast<std::uint64_t>(std::max<std::int64_t>(reader.GetData3DCount(), 0)))
            return ErrorCode::ErrorInternal;
        const std::int64_t fileSize = XVFileSystem::fileSize(XVString(path));
        const std::uint64_t fileBytes = fileSize > 0 ? static_cast<std::uint64_t>(fileSize) : 0;

        // Set once for the file and not per group, unlike the counters below.
        status->maxIntensity = ProcessingConstants::kInitialMaxIntensity;
        status->minIntensity = ProcessingConstants::kInitialMinIntensity;
        for (std::size_t g = 0; g < originGroups.size(); ++g) {
            // The previous group's list was copied into its result, so clearing it here loses
            // nothing.
            status->tempPointFiles.clear();
            status->tempPointFileCount = 0;
            status->pointCount = 0;
            resetStagingBuffer();
            // Gives each group its own stem, such as hall_1 and hall_2 for a scan named hall,
            // before path-safe naming. A single group keeps the original name. Each name is built
            // from original, so suffixes do not pile up.
            if (originGroups.size() > 1) {
                ScanImportData groupInput = original;
                groupInput.scanName = makePathSafeScanName(original.scanName + L"_" + std::to_wstring(g + 1), L"scan");
                setInput(groupInput);
            }

            // Start over per group, so colour in one group does not mark the next.
            bool groupColour = false;
            bool groupIntensity = false;
            for (const int m : originGroups[g]) {
                const ErrorCode result = stageScan(reader, m, fileBytes, groupColour, groupIntensity, message);
                if (result != ErrorCode::ErrorNone)
                    return result;
            }
            // The group's last points; a failed write must not lose them silently.
            if (!finishStaging())
                return ErrorCode::ErrorInternal;

            OriginGroupResult result;
            result.scanIndices.assign(originGroups[g].begin(), originGroups[g].end());
            result.tempPointFiles = status->tempPointFiles;
            result.pointCount = status->pointCount;
            // The translation stageScan left in the record, that of the group's last scan.
            result.translation =
                XVVector3T<double>(status->translation[0], status->translation[1], status->translation[2]);
            // Cuts the last four characters, whatever they are, so hall.abc becomes hall; a
            // shorter name is kept whole. The number is added even when there is only one group,
            // unlike in the scan name above.
            const std::wstring stem = outputFile.size() >= 4 ? outputFile.substr(0, outputFile.size() - 4) : outputFile;
            result.outputFileName = stem + L"_" + std::to_wstring(g + 1) + ProcessingConstants::kIndexedScanExtension;
            mGroupResults.push_back(std::move(result));
        }
        return ErrorCode::ErrorNone;
    } catch (const std::exception&) {
        return ErrorCode::ErrorInternal;
    }
}

// Reports success without building anything, so no range image comes from this processor.
PointCloudProcessor::ErrorCode E57PointCloudProcessor::processRangeImage(std::wstring&) { return ErrorCode::ErrorNone; }

// Nothing is left to do, as parsePoints has already flushed and recorded each group.
PointCloudProcessor::ErrorCode E57PointCloudProcessor::postParse(std::wstring&) { return ErrorCode::ErrorNone; }

} // namespace Velmora::Oravex::ImportExport
