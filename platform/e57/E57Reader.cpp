/*
 * Opens an E57 file or memory image and answers questions about its scans from the XML tree parsed
 * at opening. openE57 checks the binary header, uses it to find the XML section, and leaves the
 * tree and the page layer in a shared State. The queries look up nodes in that tree and copy
 * values into plain structures, so they read no further bytes from the file. Point data is set up
 * separately: requested buffers are matched to prototype fields and handed, with the State, to a
 * CompressedVectorReader. Every query first passes openState, which throws once the reader is
 * closed.
 */
#include "platform/e57/E57Reader.h"

#include "platform/e57/E57Constants.h"
#include "platform/e57/E57ReaderState.h"

#include <cstring>
#include <limits>

namespace Velmora::Oravex::E57 {

namespace {

// Assembles the value low byte first by shifts, so it depends on neither the host's byte order nor
// alignment. The bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Starts at the highest byte, p[7], and shifts it up as the lower ones follow, so p[0] ends as the
// least significant.
uint64_t readU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Returns a State only when header, XML and both top-level vectors have passed their checks; on a
// throw the half-built State goes away and takes the byte source with it.
std::shared_ptr<Reader::State> openE57(std::unique_ptr<ByteSource> source)
{
    auto state = std::make_shared<Reader::State>(std::move(source));
    PagedFile& file = state->file;

    uint8_t header[kFileHeaderSize];
    // Reading through the page layer verifies the page checksum before any header field is looked
    // at. A file of another kind can therefore fail there, before the signature test.
    file.readLogical(0, header, kFileHeaderSize);
    if (std::memcmp(header, kFileSignature.data(), kFileSignature.size()) != 0)
        throw E57Exception("E57: the file does not start with the E57 signature");
    const uint32_t major = readU32(header + 8);
    const uint32_t minor = readU32(header + 12);
    const uint64_t physicalLength = readU64(header + 16);
    const uint64_t xmlPhysicalOffset = readU64(header + 24);
    const uint64_t xmlLogicalLength = readU64(header + 32);
    const uint64_t pageSize = readU64(header + 40);
    // The minor version counts only when the major one equals the supported major; a lower major
    // passes with any minor.
    if (major > kSupportedMajorVersion || (major == kSupportedMajorVersion && minor > kSupportedMinorVersion))
        throw E57Exception("E57: unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
    // Catches a file cut at a page boundary, which the whole-pages test in PagedFile cannot
    // notice.
    if (physicalLength != file.physicalLength())
        throw E57Exception("E57: the header gives a file length of " + std::to_string(physicalLength) +
                           " bytes, the file has " + std::to_string(file.physicalLength()) +
                           " (truncated or damaged file)");
    // The page size field is ignored for major version 0. The page layer works with its fixed page
    // size in either case.
    if (major != 0 && pageSize != kPhysicalPageSize)
        throw E57Exception("E57: unsupported page size " + std::to_string(pageSize));

    // The header gives the XML position as a physical offset but its length in logical bytes, so
    // the offset is converted before the two are combined. Physical 2048 becomes logical 2040.
    const uint64_t xmlStart = PagedFile::physicalToLogical(xmlPhysicalOffset);
    // The start is compared with the file length first, so that the subtraction after it cannot
    // wrap. A section overlapping the header is refused too.
    if (xmlLogicalLength == 0 || xmlStart < kFileHeaderSize || xmlStart > file.logicalLength() ||
        xmlLogicalLength > file.logicalLength() - xmlStart)
        throw E57Exception("E57: the XML section lies outside the file");
    // Must precede the allocation below, because the length comes from the file and would
    // otherwise decide how much memory is requested.
    if (xmlLogicalLength > kMaxXmlLength)
        throw E57Exception("E57: the XML section of " + std::to_string(xmlLogicalLength) +
                           " bytes is larger than this reader accepts");
    std::vector<uint8_t> xml(static_cast<size_t>(xmlLogicalLength));
    file.readLogical(xmlStart, xml.data(), xml.size());
    state->root = parseE57Xml(xml.data(), xml.size());

    // These two pointers refer to nodes inside the tree held by root, so they are valid only while
    // root is. An absent vector stays null and counts as zero entries.
    state->data3D = state->root->child("data3D");
    if (state->data3D != nullptr && state->data3D->type != NodeType::Vector)
        throw E57Exception("E57: data3D is not a Vector");
    state->images2D = state->root->child("images2D");
    if (state->images2D != nullptr && state->images2D->type != NodeType::Vector)
        throw E57Exception("E57: images2D is not a Vector");
    return state;
}

// An absent element and an empty one give the same result, so callers cannot tell them apart.
std::string optionalString(const XmlNode& parent, std::string_view name)
{
    const XmlNode* n = parent.child(name);
    return n ? n->stringValue() : std::string();
}

double optionalNumber(const XmlNode* parent, std::string_view name, double fallback = 0.0)
{
    // Accepting a null parent lets callers pass the result of optionalStructure straight in,
    // without testing whether the structure was there.
    if (parent == nullptr)
        return fallback;
    const XmlNode* n = parent->child(name);
    return n ? n->numberValue() : fallback;
}

// Absence is allowed and gives null, whereas an element of the right name but another type throws.
const XmlNode* optionalStructure(const XmlNode& parent, std::string_view name)
{
    const XmlNode* n = parent.child(name);
    if (n != nullptr && n->type != NodeType::Structure)
        throw E57Exception("E57: \"" + std::string(name) + "\" is not a Structure");
    return n;
}

DateTime readDateTime(const XmlNode* node)
{
    DateTime t;
    if (node != nullptr) {
        t.dateTimeValue = optionalNumber(node, "dateTimeValue");
        // Any non-zero value is stored as 1.
        if (const XmlNode* a = node->child("isAtomicClockReferenced"))
            t.isAtomicClockReferenced = a->integerValue() != 0 ? 1 : 0;
    }
    return t;
}

// The bounds a numeric prototype field can take, scaled for a ScaledInteger.
bool prototypeLimits(const XmlNode* field, double& minimum, double& maximum)
{
    if (field == nullptr)
        return false;
    switch (field->type) {
        case NodeType::Integer:
            minimum = double(field->minimum);
            maximum = double(field->maximum);
            return true;
        case NodeType::ScaledInteger:
            // The stored integers are mapped by raw * scale + offset: limits 0 and 255 with scale
            // 0.5 and offset 10 give 10 and 137.5.
            minimum = double(field->minimum) * field->scale + field->offset;
            maximum = double(field->maximum) * field->scale + field->offset;
            // A negative scale reverses the order. Raw 0 to 100 with scale -0.01 and offset 0
            // gives 0 and -1, swapped to -1 and 0.
            if (minimum > maximum)
                std::swap(minimum, maximum);
            return true;
        case NodeType::Float:
            minimum = field->floatMinimum;
            maximum = field->floatMaximum;
            return true;
        default:
            // Both outputs are left untouched when false is returned, so a caller keeps whatever
            // it had put there before.
            return false;
    }
}

const XmlNode* numericField(const XmlNode* prototype, std::string_view name)
{
    if (prototype == nullptr)
        return nullptr;
    const XmlNode* n = prototype->child(name);
    // A field of the right name that is not numeric is treated as absent rather than as an error.
    return n != nullptr && n->isNumeric() ? n : nullptr;
}

// Extent max - min + 1 of an index pair; 0 when it is empty or not representable.
int64_t extent(int64_t minimum, int64_t maximum)
{
    if (maximum < minimum)
        return 0;
    // Subtracting as unsigned is well defined even where the signed difference would overflow. For
    // -5 and 4 the span is 9 and the extent 10.
    const uint64_t span = uint64_t(maximum) - uint64_t(minimum);
    // At this size span + 1 would no longer fit into int64_t.
    if (span >= uint64_t(std::numeric_limits<int64_t>::max()))
        return 0;
    return int64_t(span + 1);
}

} // namespace

Reader::Reader(const std::string& utf8Path) : state_(openE57(openFileByteSource(utf8Path))) {}

Reader::Reader(std::shared_ptr<State> state) : state_(std::move(state)) {}

Reader Reader::fromMemory(std::vector<uint8_t> fileBytes)
{
    return Reader(openE57(makeMemoryByteSource(std::move(fileBytes))));
}

// A moved-from Reader holds a null state_. IsOpen and Close return false for it, and its
// destructor does nothing.
Reader::Reader(Reader&& other) noexcept = default;
Reader& Reader::operator=(Reader&& other) noexcept = default;

// The State may still be shared with point readers, so dropping state_ alone would not release the
// file. Closing explicitly does, and reads through the page layer throw from then on.
Reader::~Reader()
{
    if (state_)
        Close();
}

bool Reader::IsOpen() const { return state_ && state_->open; }

bool Reader::Close()
{
    // Returns true only for the call that really closes; repeated calls are harmless and return
    // false.
    if (!state_ || !state_->open)
        return false;
    state_->open = false;
    // Only the byte source is released here. The XML tree stays in memory until the last owner of
    // the State lets go.
    state_->file.close();
    return true;
}

// The common gate for the queries: it covers both a closed reader and a moved-from one, so callers
// can use the returned State without further tests.
const Reader::State& Reader::openState() const
{
    if (!state_ || !state_->open)
        throw E57Exception("E57: the reader is closed");
    return *state_;
}

bool Reader::GetE57Root(E57Root& root) const
{
    const State& s = openState();
    const XmlNode& r = *s.root;
    const XmlNode* formatName = r.child("formatName");
    const XmlNode* guid = r.child("guid");
    const XmlNode* major = r.child("versionMajor");
    const XmlNode* minor = r.child("versionMinor");
    if (!formatName || !guid || !major || !minor)
        throw E57Exception("E57: the root lacks formatName, guid, versionMajor or versionMinor");
    // Values are gathered in a local object and moved out at the end, so a throw part-way leaves
    // the caller's root unchanged.
    E57Root out;
    out.formatName = formatName->stringValue();
    out.guid = guid->stringValue();
    const int64_t vMajor = major->integerValue();
    const int64_t vMinor = minor->integerValue();
    // The XML integers are 64-bit and signed, so the range is tested before the casts below would
    // silently cut them.
    if (vMajor < 0 || vMajor > UINT32_MAX || vMinor < 0 || vMinor > UINT32_MAX)
        throw E57Exception("E57: invalid version numbers in the root");
    out.versionMajor = uint32_t(vMajor);
    out.versionMinor = uint32_t(vMinor);
    out.e57LibraryVersion = optionalString(r, "e57LibraryVersion");
    out.coordinateMetadata = optionalString(r, "coordinateMetadata");
    out.creationDateTime = readDateTime(optionalStructure(r, "creationDateTime"));
    out.data3DSize = GetData3DCount();
    out.images2DSize = GetImage2DCount();
    root = std::move(out);
    return true;
}

int64_t Reader::GetData3DCount() const
{
    const State& s = openState();
    return s.data3D ? int64_t(s.data3D->children.size()) : 0;
}

int64_t Reader::GetImage2DCount() const
{
    const State& s = openState();
    return s.images2D ? int64_t(s.images2D->children.size()) : 0;
}

namespace {

// An index out of range gives null, which lets ReadData3D and GetData3DSizes return false while
// setUp throws. A scan of the wrong type throws for all of them.
const XmlNode* scanNode(const Reader::State& s, int64_t dataIndex)
{
    // The negative test has to come before the cast, which would turn -1 into a huge unsigned
    // index.
    if (s.data3D == nullptr || dataIndex < 0 || uint64_t(dataIndex) >= s.data3D->children.size())
        return nullptr;
    const XmlNode* scan = s.data3D->children[size_t(dataIndex)].get();
    if (scan->type != NodeType::Structure)
        throw E57Exception("E57: scan " + std::to_string(dataIndex) + " is not a Structure");
    return scan;
}

const XmlNode& pointsNode(const XmlNode& scan, int64_t dataIndex)
{
    const XmlNode* points = scan.child("points");
    if (points == nullptr || points->type != NodeType::CompressedVector)
        throw E57Exception("E57: scan " + std::to_string(dataIndex) + " has no points CompressedVector");
    return *points;
}

const XmlNode* prototypeOf(const XmlNode& points)
{
    const XmlNode* p = points.child("prototype");
    if (p == nullptr)
        throw E57Exception("E57: compressed vector \"" + points.name + "\" has no prototype");
    return p;
}

} // namespace

// Returns false only if there is no such scan; a malformed scan throws. In both cases header keeps
// its old contents, since the result is built in d and moved over last.
bool Reader::ReadData3D(int64_t dataIndex, Data3D& header) const
{
    const State& s = openState();
    const XmlNode* scan = scanNode(s, dataIndex);
    if (scan == nullptr)
        return false;
    // The guid and the points vector with its prototype are required. They are tested up front,
    // while most other elements may be missing.
    const XmlNode* guid = scan->child("guid");
    if (guid == nullptr)
        throw E57Exception("E57: scan " + std::to_string(dataIndex) + " has no guid");
    const XmlNode& points = pointsNode(*scan, dataIndex);
    const XmlNode* prototype = prototypeOf(points);

    Data3D d;
    d.guid = guid->stringValue();
    d.name = optionalString(*scan, "name");
    d.description = optionalString(*scan, "description");
    d.sensorVendor = optionalString(*scan, "sensorVendor");
    d.sensorModel = optionalString(*scan, "sensorModel");
    d.sensorSerialNumber = optionalString(*scan, "sensorSerialNumber");
    d.sensorHardwareVersion = optionalString(*scan, "sensorHardwareVersion");
    d.sensorSoftwareVersion = optionalString(*scan, "sensorSoftwareVersion");
    d.sensorFirmwareVersion = optionalString(*scan, "sensorFirmwareVersion");
    d.temperature = optionalNumber(scan, "temperature");
    d.relativeHumidity = optionalNumber(scan, "relativeHumidity");
    d.atmosphericPressure = optionalNumber(scan, "atmosphericPressure");
    d.acquisitionStart = readDateTime(optionalStructure(*scan, "acquisitionStart"));
    d.acquisitionEnd = readDateTime(optionalStructure(*scan, "acquisitionEnd"));
    if (const XmlNode* guids = scan->child("originalGuids"))
        for (const auto& g : guids->children)
            d.originalGuids.push_back(g->stringValue());

    if (const XmlNode* pose = optionalStructure(*scan, "pose")) {
        // With w defaulting to 1 and the rest to 0, a rotation without members becomes the
        // identity rotation instead of an all-zero quaternion.
        if (const XmlNode* r = optionalStructure(*pose, "rotation"))
            d.pose.rotation = Quaternion{optionalNumber(r, "w", 1.0), optionalNumber(r, "x"), optionalNumber(r, "y"),
                                         optionalNumber(r, "z")};
        if (const XmlNode* t = optionalStructure(*pose, "translation"))
            d.pose.translation = Translation{optionalNumber(t, "x"), optionalNumber(t, "y"), optionalNumber(t, "z")};
    }
    // A missing bounds structure keeps the defaults of Data3D, but a structure that is present and
    // lacks a member gets 0 for that member.
    if (const XmlNode* b = optionalStructure(*scan, "cartesianBounds"))
        d.cartesianBounds = CartesianBounds{optionalNumber(b, "xMinimum"), optionalNumber(b, "xMaximum"),
                                            optionalNumber(b, "yMinimum"), optionalNumber(b, "yMaximum"),
                                            optionalNumber(b, "zMinimum"), optionalNumber(b, "zMaximum")};
    if (const XmlNode* b = optionalStructure(*scan, "sphericalBounds"))
        d.sphericalBounds =
            SphericalBounds{optionalNumber(b, "rangeMinimum"),     optionalNumber(b, "rangeMaximum"),
                            optionalNumber(b, "elevationMinimum"), optionalNumber(b, "elevationMaximum"),
                            optionalNumber(b, "azimuthStart"),     optionalNumber(b, "azimuthEnd")};
    if (const XmlNode* b = optionalStructure(*scan, "indexBounds")) {
        auto index = [b](std::string_view n) {
            const XmlNode* v = b->child(n);
            return v ? v->integerValue() : int64_t(0);
        };
        d.indexBounds = IndexBounds{index("rowMinimum"),    index("rowMaximum"),    index("columnMinimum"),
                                    index("columnMaximum"), index("returnMinimum"), index("returnMaximum")};
    }

    // Limits: the header's when it gives a maximum, else the prototype field's own range.
    const XmlNode* limits = optionalStructure(*scan, "intensityLimits");
    d.intensityLimits.intensityMinimum = optionalNumber(limits, "intensityMinimum");
    d.intensityLimits.intensityMaximum = optionalNumber(limits, "intensityMaximum");
    // A maximum of 0 counts as not given, and then the minimum is replaced as well. With no
    // intensityLimits and an Integer field of 0 to 4095, the limits become 0 and 4095. Without a
    // numeric intensity field the values stay as read.
    if (d.intensityLimits.intensityMaximum == 0.0)
        prototypeLimits(numericField(prototype, "intensity"), d.intensityLimits.intensityMinimum,
                        d.intensityLimits.intensityMaximum);
    const XmlNode* colors = optionalStructure(*scan, "colorLimits");
    // Each row points into d, so the loop below writes the limits straight into the result. The
    // channels are judged separately: one can use the header's limits while another falls back to
    // its prototype field.
    struct Channel {
        const char* field;
        const char* minName;
        const char* maxName;
        double* minimum;
        double* maximum;
    } channels[] = {
        {"colorRed", "colorRedMinimum", "colorRedMaximum", &d.colorLimits.colorRedMinimum,
         &d.colorLimits.colorRedMaximum},
        {"colorGreen", "colorGreenMinimum", "colorGreenMaximum", &d.colorLimits.colorGreenMinimum,
         &d.colorLimits.colorGreenMaximum},
        {"colorBlue", "colorBlueMinimum", "colorBlueMaximum", &d.colorLimits.colorBlueMinimum,
         &d.colorLimits.colorBlueMaximum},
    };
    for (const Channel& c : channels) {
        *c.minimum = optionalNumber(colors, c.minName);
        *c.maximum = optionalNumber(colors, c.maxName);
        if (*c.maximum == 0.0)
            prototypeLimits(numericField(prototype, c.field), *c.minimum, *c.maximum);
    }

    if (const XmlNode* schemes = optionalStructure(*scan, "pointGroupingSchemes"))
        if (const XmlNode* byLine = optionalStructure(*schemes, "groupingByLine")) {
            d.pointGroupingSchemes.groupingByLine.idElementName = optionalString(*byLine, "idElementName");
            if (const XmlNode* groups = byLine->child("groups"); groups && groups->type == NodeType::CompressedVector) {
                d.pointGroupingSchemes.groupingByLine.groupsSize = int64_t(groups->recordCount);
                // The largest value the pointCount field may hold serves as the bound on points
                // per group; the groups themselves are not read.
                if (const XmlNode* count = numericField(groups->child("prototype"), "pointCount");
                    count && count->type == NodeType::Integer)
                    d.pointGroupingSchemes.groupingByLine.pointCountSize = count->maximum;
            }
        }

    PointStandardizedFieldsAvailable& f = d.pointFields;
    // Presence means a numeric field directly in the prototype. One that is nested deeper or of
    // another type is reported as not available.
    auto has = [prototype](std::string_view n) { return numericField(prototype, n) != nullptr; };
    f.cartesianXField = has("cartesianX");
    f.cartesianYField = has("cartesianY");
    f.cartesianZField = has("cartesianZ");
    f.cartesianInvalidStateField = has("cartesianInvalidState");
    f.sphericalRangeField = has("sphericalRange");
    f.sphericalAzimuthField = has("sphericalAzimuth");
    f.sphericalElevationField = has("sphericalElevation");
    f.sphericalInvalidStateField = has("sphericalInvalidState");
    f.rowIndexField = has("rowIndex");
    f.columnIndexField = has("columnIndex");
    f.returnIndexField = has("returnIndex");
    f.returnCountField = has("returnCount");
    f.timeStampField = has("timeStamp");
    f.isTimeStampInvalidField = has("isTimeStampInvalid");
    f.intensityField = has("intensity");
    f.isIntensityInvalidField = has("isIntensityInvalid");
    f.colorRedField = has("colorRed");
    f.colorGreenField = has("colorGreen");
    f.colorBlueField = has("colorBlue");
    f.isColorInvalidField = has("isColorInvalid");

    d.pointsSize = int64_t(points.recordCount);
    header = std::move(d);
    return true;
}

// Derives grid dimensions from indexBounds first and fills gaps from the line grouping. Results
// stay in locals until the end, so the outputs are written only on success. Dimensions that cannot
// be found remain 0.
bool Reader::GetData3DSizes(int64_t dataIndex, int64_t& rowCount, int64_t& columnCount, int64_t& pointsSize,
                            int64_t& groupsSize, int64_t& countSize, bool& columnIndex) const
{
    const State& s = openState();
    const XmlNode* scan = scanNode(s, dataIndex);
    if (scan == nullptr)
        return false;
    const XmlNode& points = pointsNode(*scan, dataIndex);
    int64_t rows = 0;
    int64_t columns = 0;
    int64_t groups = 0;
    int64_t largest = 0;
    bool byColumn = false;

    if (const XmlNode* b = optionalStructure(*scan, "indexBounds")) {
        auto value = [b](std::string_view n) {
            const XmlNode* v = b->child(n);
            return v ? v->integerValue() : int64_t(0);
        };
        // The maximum must be present: a missing one would read as 0, and the extent of 0 to 0 is
        // 1, a false single column.
        if (b->child("columnMaximum"))
            columns = extent(value("columnMinimum"), value("columnMaximum"));
        if (b->child("rowMaximum"))
            rows = extent(value("rowMinimum"), value("rowMaximum"));
    }
    if (const XmlNode* schemes = optionalStructure(*scan, "pointGroupingSchemes"))
        if (const XmlNode* byLine = optionalStructure(*schemes, "groupingByLine")) {
            // Any other element name, including a missing one, is taken as grouping by row.
            byColumn = optionalString(*byLine, "idElementName") == "columnIndex";
            int64_t lineCount = byColumn ? columns : rows;
            // A line along one axis can hold as many points as the other axis is long; this is the
            // estimate until the groups prototype offers its own figure.
            largest = byColumn ? rows : columns;
            if (const XmlNode* g = byLine->child("groups"); g && g->type == NodeType::CompressedVector) {
                groups = int64_t(g->recordCount);
                const XmlNode* proto = g->child("prototype");
                // The declared range of the line ids replaces the line count taken from the
                // bounds, but it is used only for a dimension that is still 0.
                if (const XmlNode* id = numericField(proto, "idElementValue"); id && id->type == NodeType::Integer)
                    lineCount = extent(id->minimum, id->maximum);
                if (const XmlNode* count = numericField(proto, "pointCount"); count && count->type == NodeType::Integer)
                    largest = count->maximum;
            }
            // Example without indexBounds, grouped by columnIndex: ids 0 to 999 and a pointCount
            // maximum of 500 give lineCount 1000 and largest 500, hence 500 rows and 1000 columns.
            if (rows == 0)
                rows = byColumn ? largest : lineCount;
            if (columns == 0)
                columns = byColumn ? lineCount : largest;
        }

    rowCount = rows;
    columnCount = columns;
    pointsSize = int64_t(points.recordCount);
    groupsSize = groups;
    countSize = largest;
    columnIndex = byColumn;
    return true;
}

template <typename CoordT>
CompressedVectorReader Reader::setUp(int64_t dataIndex, size_t pointCount,
                                     const Data3DPointsData_t<CoordT>& buffers) const
{
    // Unlike the header queries, a missing scan throws here, because there is no reader to return
    // for it.
    const State& s = openState();
    const XmlNode* scan = scanNode(s, dataIndex);
    if (scan == nullptr)
        throw E57Exception("E57: there is no scan " + std::to_string(dataIndex));
    const XmlNode& points = pointsNode(*scan, dataIndex);
    const XmlNode* prototype = prototypeOf(points);

    const std::vector<BufferRequest> requests = bufferRequests(buffers);
    std::vector<FieldBinding> bindings;
    // A prototype that is not a Structure yields no bindings at all.
    if (prototype->type == NodeType::Structure) {
        int stream = 0;
        for (const auto& field : prototype->children) {
            // A request matches by exact name, and a null buffer means the caller does not want
            // that field. A requested field that the prototype lacks is skipped without an error,
            // so pointFields should be consulted beforehand.
            if (field->isNumeric())
                for (const auto& r : requests)
                    if (r.buffer != nullptr && field->name == r.name)
                        bindings.push_back(FieldBinding{field.get(), stream, r.type, r.buffer});
            // Advances for every field, wanted or not, because stream numbers follow the prototype
            // and not the requests. If the first field counts 1 and a nested structure after it
            // counts 2, the next field has stream 3. Moving this into the match would bind later
            // fields to the wrong streams.
            stream += countTerminalFields(*field);
        }
    }
    // Passing the shared state_ rather than a reference lets the point reader share ownership of
    // the State, including the prototype nodes that the bindings point to.
    return makeCompressedVectorReader(state_, points, std::move(bindings), pointCount);
}

// The coordinate type is deduced from the buffer structure, so both overloads run the same
// matching and differ only in the buffers they accept.
CompressedVectorReader Reader::SetUpData3DPointsData(int64_t dataIndex, size_t pointCount,
                                                     const Data3DPointsData& buffers) const
{
    return setUp(dataIndex, pointCount, buffers);
}

CompressedVectorReader Reader::SetUpData3DPointsData(int64_t dataIndex, size_t pointCount,
                                                     const Data3DPointsData_d& buffers) const
{
    return setUp(dataIndex, pointCount, buffers);
}

} // namespace Velmora::Oravex::E57
