// Writes small synthetic scans of one room for trying the converter: a text scan (.pts, as a
// terrestrial scanner would export it) and a gridded E57 scan of the same room seen from the
// same position. Both are deterministic: the same arguments give the same bytes.
//
//   make_sample_scan --pts FILE [--rows N --columns N]
//   make_sample_scan --e57 FILE [--rows N --columns N]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numbers>
#include <string>
#include <vector>

#include "e57/E57TestWriter.h"

namespace {

// The room: a box with a table in it, seen from a scanner 1.5 m above the floor.
struct Room {
    double minX = -3.0, maxX = 3.0, minY = -2.0, maxY = 2.0, minZ = 0.0, maxZ = 2.8;
    double scannerX = 0.4, scannerY = -0.3, scannerZ = 1.5;
    // Table top, a thin box.
    double tableMinX = 0.8, tableMaxX = 2.0, tableMinY = 0.5, tableMaxY = 1.3, tableMinZ = 0.72, tableMaxZ = 0.76;
};

struct Hit {
    double range = 0.0;
    int surface = -1; // 0 floor, 1 ceiling, 2..5 walls, 6 table
};

// Distance along the unit direction d from the scanner to the nearest surface.
Hit castRay(const Room& room, double dx, double dy, double dz)
{
    Hit best;
    best.range = 1e300;
    const double o[3] = {room.scannerX, room.scannerY, room.scannerZ};
    const double d[3] = {dx, dy, dz};
    const double lo[3] = {room.minX, room.minY, room.minZ};
    const double hi[3] = {room.maxX, room.maxY, room.maxZ};
    // The inside of the room: the exit face of the box.
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) < 1e-12)
            continue;
        const double plane = d[axis] > 0 ? hi[axis] : lo[axis];
        const double t = (plane - o[axis]) / d[axis];
        if (t > 0 && t < best.range) {
            best.range = t;
            best.surface = axis == 2 ? (d[axis] > 0 ? 1 : 0) : 2 + axis * 2 + (d[axis] > 0 ? 1 : 0);
        }
    }
    // The table top, entered from outside (slab test).
    double tNear = -1e300, tFar = 1e300;
    const double tlo[3] = {room.tableMinX, room.tableMinY, room.tableMinZ};
    const double thi[3] = {room.tableMaxX, room.tableMaxY, room.tableMaxZ};
    bool missed = false;
    for (int axis = 0; axis < 3 && !missed; ++axis) {
        if (std::fabs(d[axis]) < 1e-12) {
            missed = o[axis] < tlo[axis] || o[axis] > thi[axis];
            continue;
        }
        double t0 = (tlo[axis] - o[axis]) / d[axis];
        double t1 = (thi[axis] - o[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
    }
    if (!missed && tNear <= tFar && tNear > 0 && tNear < best.range) {
        best.range = tNear;
        best.surface = 6;
    }
    return best;
}

struct Colour {
    int r, g, b;
};

Colour surfaceColour(int surface, double x, double y)
{
    static const Colour colours[] = {{150, 110, 80},  {235, 235, 230}, {200, 190, 170}, {200, 190, 170},
                                     {180, 200, 210}, {180, 200, 210}, {90, 60, 40}};
    Colour c = colours[surface < 0 ? 1 : surface];
    // A checker on the floor so the panorama shows structure.
    if (surface == 0 && (static_cast<int>(std::floor(x * 2)) + static_cast<int>(std::floor(y * 2))) % 2 == 0)
        c = {120, 85, 60};
    return c;
}

// Intensity 0..1: falls with range and with grazing incidence, varies with the surface.
double surfaceIntensity(int surface, double range)
{
    const double base = surface == 6 ? 0.35 : surface == 0 ? 0.55 : 0.75;
    return std::clamp(base / (1.0 + 0.08 * range), 0.0, 1.0);
}

struct Sample {
    double x, y, z, range, azimuth, elevation, intensity;
    Colour colour;
};

// Rows from the lowest elevation up, columns around the full circle; one sample per cell.
std::vector<Sample> sampleRoom(int rows, int columns)
{
    const Room room;
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    const double elevationMin = -1.2, elevationMax = 1.3;
    for (int c = 0; c < columns; ++c) {
        const double azimuth = -std::numbers::pi + 2.0 * std::numbers::pi * (c + 0.5) / columns;
        for (int r = 0; r < rows; ++r) {
            const double elevation = elevationMin + (elevationMax - elevationMin) * (r + 0.5) / rows;
            const double dx = std::cos(elevation) * std::cos(azimuth);
            const double dy = std::cos(elevation) * std::sin(azimuth);
            const double dz = std::sin(elevation);
            const Hit hit = castRay(room, dx, dy, dz);
            Sample s;
            s.range = hit.range;
            s.x = dx * hit.range;
            s.y = dy * hit.range;
            s.z = dz * hit.range;
            s.azimuth = azimuth;
            s.elevation = elevation;
            s.intensity = surfaceIntensity(hit.surface, hit.range);
            s.colour = surfaceColour(hit.surface, s.x + room.scannerX, s.y + room.scannerY);
            samples.push_back(s);
        }
    }
    return samples;
}

bool writePts(const std::string& path, int rows, int columns)
{
    const Room room;
    const std::vector<Sample> samples = sampleRoom(rows, columns);
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    // First line: the point count; then "x y z intensity red green blue" in room coordinates.
    std::fprintf(out, "%zu\n", samples.size());
    for (const Sample& s : samples)
        std::fprintf(out, "%.4f %.4f %.4f %d %d %d %d\n", s.x + room.scannerX, s.y + room.scannerY, s.z + room.scannerZ,
                     static_cast<int>(std::lround(s.intensity * 255.0)), s.colour.r, s.colour.g, s.colour.b);
    return std::fclose(out) == 0;
}

bool writeE57(const std::string& path, int rows, int columns)
{
    namespace W = Velmora::Oravex::E57::TestSupport;
    const Room room;
    const std::vector<Sample> samples = sampleRoom(rows, columns);
    W::TestScan scan;
    scan.guid = "{7d1c0f52-room-grid}";
    scan.name = "room-grid";
    // The scanner stands in the room: its pose carries the points into room coordinates.
    scan.pose = std::array<double, 7>{1.0, 0.0, 0.0, 0.0, room.scannerX, room.scannerY, room.scannerZ};
    scan.indexBounds = std::array<int64_t, 4>{0, rows - 1, 0, columns - 1};
    scan.intensityLimits = std::array<double, 2>{0.0, 2047.0};
    scan.colorLimits = std::array<double, 6>{0, 255, 0, 255, 0, 255};
    scan.sensorVendor = "synthetic";
    std::vector<double> range, azimuth, elevation;
    std::vector<int64_t> intensity, red, green, blue, rowIndex, columnIndex;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const Sample& s = samples[k];
        range.push_back(s.range);
        azimuth.push_back(s.azimuth);
        elevation.push_back(s.elevation);
        intensity.push_back(std::lround(s.intensity * 2047.0));
        red.push_back(s.colour.r);
        green.push_back(s.colour.g);
        blue.push_back(s.colour.b);
        rowIndex.push_back(static_cast<int64_t>(k % static_cast<std::size_t>(rows)));
        columnIndex.push_back(static_cast<int64_t>(k / static_cast<std::size_t>(rows)));
    }
    scan.fields.push_back(W::TestField::scaled("sphericalRange", 0, 100000, 0.0001, 0.0, std::move(range)));
    scan.fields.push_back(W::TestField::real("sphericalAzimuth", false, std::move(azimuth)));
    scan.fields.push_back(W::TestField::real("sphericalElevation", false, std::move(elevation)));
    scan.fields.push_back(W::TestField::integer("intensity", 0, 2047, std::move(intensity)));
    scan.fields.push_back(W::TestField::integer("colorRed", 0, 255, std::move(red)));
    scan.fields.push_back(W::TestField::integer("colorGreen", 0, 255, std::move(green)));
    scan.fields.push_back(W::TestField::integer("colorBlue", 0, 255, std::move(blue)));
    scan.fields.push_back(W::TestField::integer("rowIndex", 0, rows - 1, std::move(rowIndex)));
    scan.fields.push_back(W::TestField::integer("columnIndex", 0, columns - 1, std::move(columnIndex)));
    W::TestFile file;
    file.guid = "{3f0e9a61-room-sample}";
    file.scans.push_back(std::move(scan));
    W::writeE57File(path, W::writeE57(file).bytes);
    return true;
}

int usage()
{
    std::fputs("usage: make_sample_scan (--pts FILE | --e57 FILE) [--rows N] [--columns N]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string ptsPath, e57Path;
    int rows = 0, columns = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (argument == "--pts")
            ptsPath = value;
        else if (argument == "--e57")
            e57Path = value;
        else if (argument == "--rows")
            rows = std::atoi(value.c_str());
        else if (argument == "--columns")
            columns = std::atoi(value.c_str());
        else
            return usage();
    }
    if (ptsPath.empty() == e57Path.empty())
        return usage();
    if (rows == 0)
        rows = ptsPath.empty() ? 120 : 200;
    if (columns == 0)
        columns = ptsPath.empty() ? 300 : 400;
    if (rows < 10 || columns < 10 || rows > 4000 || columns > 8000) {
        std::fputs("make_sample_scan: --rows must be 10..4000 and --columns 10..8000\n", stderr);
        return 2;
    }
    try {
        const bool written = ptsPath.empty() ? writeE57(e57Path, rows, columns) : writePts(ptsPath, rows, columns);
        if (!written) {
            std::fprintf(stderr, "make_sample_scan: cannot write %s\n", (ptsPath.empty() ? e57Path : ptsPath).c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_scan: %s\n", e.what());
        return 1;
    }
    return 0;
}
