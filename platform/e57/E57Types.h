#pragma once
// Plain records that an E57 Reader fills: the file root, one scan header (Data3D) and the
// set of caller-owned buffers that a CompressedVectorReader writes points into. They hold
// no resources; defaults describe an absent element (identity pose, zero bounds).

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Oravex::E57 {

struct DateTime {
    double dateTimeValue = 0.0; // GPS seconds
    int32_t isAtomicClockReferenced = 0;
};

struct E57Root {
    std::string formatName;
    std::string guid;
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    std::string e57LibraryVersion;
    std::string coordinateMetadata;
    DateTime creationDateTime;
    int64_t data3DSize = 0;
    int64_t images2DSize = 0;
};

struct Translation {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Unit quaternion, w the real part.
struct Quaternion {
    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Maps scan coordinates into the file's frame: p_file = R(rotation) * p_scan + translation.
struct RigidBodyTransform {
    Quaternion rotation;
    Translation translation;
};

struct CartesianBounds {
    double xMinimum = 0.0;
    double xMaximum = 0.0;
    double yMinimum = 0.0;
    double yMaximum = 0.0;
    double zMinimum = 0.0;
    double zMaximum = 0.0;
};

struct SphericalBounds {
    double rangeMinimum = 0.0;
    double rangeMaximum = 0.0;
    double elevationMinimum = 0.0;
    double elevationMaximum = 0.0;
    double azimuthStart = 0.0;
    double azimuthEnd = 0.0;
};

struct IndexBounds {
    int64_t rowMinimum = 0;
    int64_t rowMaximum = 0;
    int64_t columnMinimum = 0;
    int64_t columnMaximum = 0;
    int64_t returnMinimum = 0;
    int64_t returnMaximum = 0;
};

// The range the sensor can produce; taken from the point prototype when the header has none.
struct IntensityLimits {
    double intensityMinimum = 0.0;
    double intensityMaximum = 0.0;
};

struct ColorLimits {
    double colorRedMinimum = 0.0;
    double colorRedMaximum = 0.0;
    double colorGreenMinimum = 0.0;
    double colorGreenMaximum = 0.0;
    double colorBlueMinimum = 0.0;
    double colorBlueMaximum = 0.0;
};

// Which standard point fields the scan's prototype holds (numeric fields only).
struct PointStandardizedFieldsAvailable {
    bool cartesianXField = false;
    bool cartesianYField = false;
    bool cartesianZField = false;
    bool cartesianInvalidStateField = false;
    bool sphericalRangeField = false;
    bool sphericalAzimuthField = false;
    bool sphericalElevationField = false;
    bool sphericalInvalidStateField = false;
    bool rowIndexField = false;
    bool columnIndexField = false;
    bool returnIndexField = false;
    bool returnCountField = false;
    bool timeStampField = false;
    bool isTimeStampInvalidField = false;
    bool intensityField = false;
    bool isIntensityInvalidField = false;
    bool colorRedField = false;
    bool colorGreenField = false;
    bool colorBlueField = false;
    bool isColorInvalidField = false;
};

struct GroupingByLine {
    std::string idElementName;  // "rowIndex" or "columnIndex"; empty when the scan has none
    int64_t groupsSize = 0;     // line records
    int64_t pointCountSize = 0; // the largest line, from the pointCount field's maximum
};

struct PointGroupingSchemes {
    GroupingByLine groupingByLine;
};

// One scan's header.
struct Data3D {
    std::string name;
    std::string guid;
    std::vector<std::string> originalGuids;
    std::string description;

    std::string sensorVendor;
    std::string sensorModel;
    std::string sensorSerialNumber;
    std::string sensorHardwareVersion;
    std::string sensorSoftwareVersion;
    std::string sensorFirmwareVersion;

    double temperature = 0.0;
    double relativeHumidity = 0.0;
    double atmosphericPressure = 0.0;

    DateTime acquisitionStart;
    DateTime acquisitionEnd;

    RigidBodyTransform pose;
    IndexBounds indexBounds;
    CartesianBounds cartesianBounds;
    SphericalBounds sphericalBounds;
    IntensityLimits intensityLimits;
    ColorLimits colorLimits;

    PointGroupingSchemes pointGroupingSchemes;
    PointStandardizedFieldsAvailable pointFields;

    int64_t pointsSize = 0; // the record count of the point set
};

// Caller-owned buffers, each of at least the block size given to SetUpData3DPointsData.
// Leave a pointer null to skip its field; a buffer for a field the scan lacks is left untouched.
// Invalid states: 0 all values meaningful, 1 direction only, 2 nothing meaningful.
template <typename CoordT>
struct Data3DPointsData_t {
    CoordT* cartesianX = nullptr;
    CoordT* cartesianY = nullptr;
    CoordT* cartesianZ = nullptr;
    int8_t* cartesianInvalidState = nullptr;

    CoordT* sphericalRange = nullptr;
    CoordT* sphericalAzimuth = nullptr;
    CoordT* sphericalElevation = nullptr;
    int8_t* sphericalInvalidState = nullptr;

    CoordT* intensity = nullptr;
    int8_t* isIntensityInvalid = nullptr;

    uint16_t* colorRed = nullptr;
    uint16_t* colorGreen = nullptr;
    uint16_t* colorBlue = nullptr;
    int8_t* isColorInvalid = nullptr;

    int32_t* rowIndex = nullptr;
    int32_t* columnIndex = nullptr;
    int8_t* returnIndex = nullptr;
    int8_t* returnCount = nullptr;

    double* timeStamp = nullptr;
    int8_t* isTimeStampInvalid = nullptr;
};

using Data3DPointsData = Data3DPointsData_t<float>;
using Data3DPointsData_d = Data3DPointsData_t<double>;

} // namespace Velmora::Oravex::E57
