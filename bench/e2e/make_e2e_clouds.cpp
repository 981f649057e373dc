// Generator of terrestrial-scan-like clouds for the end-to-end conversion benchmark.
//
// A small building of three rooms (an office, a hall and a side room) with desks, cabinets,
// pillars and crates is scanned from several scanner positions. Each position sweeps a regular
// grid of azimuth (full turn, columns) and elevation (-60 to +90 degrees, rows); every ray hits
// the first surface of its own room. Ranges carry noise that grows with distance; intensity
// follows the surface albedo, the incidence angle and the distance; colour follows the surface
// with tiles, grain and stripes.
//
// Output, for the same points:
//   NAME.pts  one block per position: a count line, then "x y z intensity r g b" lines in world
//             coordinates (intensity -2048..2047, colour 0..255);
//   NAME.e57  one gridded scan per position: millimetre-fine spherical coordinates in the
//             scanner frame, a pose (yaw and position), intensity, colour, row and column index.
//
// usage: make_e2e_clouds --points N --out DIR [--name NAME] [--formats pts,e57]
//                        [--positions P] [--seed S]

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/e57/E57TestWriter.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Surface kinds, which choose albedo and colour pattern.
enum class Surface { Floor, Ceiling, Wall, Desk, Cabinet, Pillar, Crate };

// Axis-aligned box in world coordinates. lo must not exceed hi on any axis, because enterBox tests
// rays parallel to a face against both limits as a range.
struct Box {
    Vec lo, hi;
    Surface surface;
    std::array<int, 3> colour; // base colour
};

struct Room {
    Box shell; // the room's inner faces; rays leave it through floor, walls or ceiling
    std::vector<Box> furniture;
    // Indexed by castRay as axis * 2 + side: 0 is the low-x wall, 1 high-x, 2 low-y and 3 high-y.
    std::array<std::array<int, 3>, 4> wallColours;
};

// Result of a ray: t is the distance along the unit direction without noise, and normal points
// back towards the side the ray came from.
struct Hit {
    double t = 0;
    Vec normal;
    Surface surface = Surface::Wall;
    std::array<int, 3> colour{};
};

// Builds the rooms in one shared world frame, with gaps of 0.3 m between them. Their order is a
// contract with positionsFor, whose stations name a room by index: 0 office, 1 hall, 2 side room.
// A ray is tested against one room only, so the gaps are never seen.
std::vector<Room> makeBuilding()
{
    std::vector<Room> rooms;
    // Office: 10 x 8 x 3.2 m, desks in two rows, cabinets on one wall.
    Room office;
    office.shell = {{0, 0, 0}, {10, 8, 3.2}, Surface::Wall, {200, 200, 195}};
    office.wallColours = {{{215, 210, 200}, {190, 200, 210}, {215, 210, 200}, {180, 170, 160}}};
    for (int i = 0; i < 3; ++i) {
        // Desks start at x = 1, 4 and 7, each 1.6 m long, once in the row at y = 3.2 and once at y
        // = 5.4.
        const double x = 1.0 + 3.0 * i;
        office.furniture.push_back({{x, 3.2, 0}, {x + 1.6, 4.0, 0.75}, Surface::Desk, {150, 110, 70}});
        office.furniture.push_back({{x, 5.4, 0}, {x + 1.6, 6.2, 0.75}, Surface::Desk, {150, 110, 70}});
    }
    office.furniture.push_back({{0, 0.5, 0}, {0.45, 2.5, 2.0}, Surface::Cabinet, {120, 120, 125}});
    office.furniture.push_back({{9.4, 7.2, 0}, {10, 8, 2.2}, Surface::Cabinet, {90, 95, 110}});
    rooms.push_back(office);

    // Hall: 19.7 x 12 x 5 m with a row of pillars and stacked crates.
    Room hall;
    hall.shell = {{10.3, 0, 0}, {30, 12, 5}, Surface::Wall, {170, 170, 170}};
    hall.wallColours = {{{160, 160, 165}, {175, 170, 160}, {160, 160, 165}, {150, 155, 150}}};
    for (int i = 0; i < 4; ++i) {
        // Pillars start at x = 13, 17.5, 22 and 26.5 and reach from the floor to the 5 m ceiling.
        const double x = 13.0 + 4.5 * i;
        hall.furniture.push_back({{x, 5.8, 0}, {x + 0.4, 6.2, 5}, Surface::Pillar, {185, 180, 175}});
    }
    hall.furniture.push_back({{24, 9, 0}, {26.4, 11.2, 1.2}, Surface::Crate, {170, 130, 80}});
    // Stands on the crate above which it starts: its lower z of 1.2 is the other crate's top.
    hall.furniture.push_back({{24.4, 9.3, 1.2}, {25.6, 10.5, 2.2}, Surface::Crate, {160, 120, 75}});
    hall.furniture.push_back({{11, 0.5, 0}, {12.5, 2.0, 1.0}, Surface::Crate, {100, 140, 90}});
    rooms.push_back(hall);

    // Side room: 10 x 7.7 x 3 m, mostly empty with one long table.
    Room side;
    side.shell = {{0, 8.3, 0}, {10, 16, 3}, Surface::Wall, {220, 220, 215}};
    side.wallColours = {{{225, 220, 210}, {210, 225, 215}, {225, 220, 210}, {200, 190, 200}}};
    side.furniture.push_back({{3, 11.5, 0}, {7, 12.5, 0.72}, Surface::Desk, {60, 45, 35}});
    rooms.push_back(side);
    return rooms;
}

// A scanner station. The origin must lie inside the shell of the room it names and outside that
// room's furniture, or castRay gives no meaningful hit.
struct Position {
    int room;
    Vec origin;
    double yaw; // radians, rotation of the scanner frame about +z
};

std::vector<Position> positionsFor(int count)
{
    // Eight stations; the first four already cover all three rooms.
    const std::vector<Position> all = {{0, {3.0, 2.0, 1.5}, 0.3},   {1, {14.5, 3.0, 1.6}, 1.1},
                                       {2, {2.0, 12.0, 1.4}, 2.0},  {1, {26.0, 4.5, 1.5}, -0.7},
                                       {0, {7.5, 6.8, 1.5}, 2.8},   {1, {20.5, 8.5, 1.7}, 0.0},
                                       {2, {8.5, 14.5, 1.5}, -2.2}, {1, {15.5, 10.5, 1.5}, 0.9}};
    // A count above 8 starts the list again, so 10 positions use stations 0 to 7 and then 0 and 1.
    // Repeated stations still differ in noise, as main seeds each position separately.
    std::vector<Position> chosen;
    for (int i = 0; i < count; ++i)
        chosen.push_back(all[size_t(i % 8)]);
    return chosen;
}

// Nearest entry of a ray into a box from outside (t > 0), with the face normal.
bool enterBox(const Vec& o, const Vec& d, const Box& b, double& tHit, Vec& normal)
{
    // Slab test: each axis gives the interval of t in which the ray is between the two faces, and
    // the box is hit where the three intervals overlap. From (14.5, 6, 1.6) along +x, the pillar
    // at x = 17.5 to 17.9 gives t0 = 3 and t1 = 3.4; y and z are parallel and in range, so tHit is
    // 3 and the normal is (-1, 0, 0).
    double tNear = -1e300, tFar = 1e300;
    int axisNear = -1;
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    const double lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces would divide by almost zero. It either stays
        // between them for its whole length and sets no limit, or misses the box.
        if (std::fabs(ds[a]) < 1e-15) {
            if (os[a] < lo[a] || os[a] > hi[a])
                return false;
            continue;
        }
        double t0 = (lo[a] - os[a]) / ds[a], t1 = (hi[a] - os[a]) / ds[a];
        if (t0 > t1)
            std::swap(t0, t1);
        // The latest entry over the axes is the real one, and its axis decides which face was hit.
        if (t0 > tNear) {
            tNear = t0;
            axisNear = a;
        }
        tFar = std::min(tFar, t1);
    }
    // Rejects slabs that do not overlap, boxes behind the ray, and boxes that contain or touch the
    // origin. The outputs are left untouched on a miss.
    if (tNear > tFar || tNear <= 1e-6 || axisNear < 0)
        return false;
    tHit = tNear;
    double n[3] = {0, 0, 0};
    n[axisNear] = ds[axisNear] > 0 ? -1.0 : 1.0;
    normal = {n[0], n[1], n[2]};
    return true;
}

// Starts with the point where the ray leaves the room and then lets nearer furniture replace it.
// With the origin inside the shell there is a wall, floor or ceiling behind everything, so every
// ray yields a hit. From (3, 2, 1.5) in the office along +x, only the x axis counts: t = (10 - 3)
// / 1 = 7, with the normal (-1, 0, 0) and wall colour 1.
Hit castRay(const Room& room, const Vec& o, const Vec& d)
{
    // Leave the shell: the smallest positive exit distance over the three axes.
    Hit hit;
    hit.t = 1e300;
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    const double lo[3] = {room.shell.lo.x, room.shell.lo.y, room.shell.lo.z};
    const double hi[3] = {room.shell.hi.x, room.shell.hi.y, room.shell.hi.z};
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(ds[a]) < 1e-15)
            continue;
        // Only the face ahead of the ray matters: the high one for a positive component, the low
        // one for a negative one.
        const double t = ((ds[a] > 0 ? hi[a] : lo[a]) - os[a]) / ds[a];
        if (t < hit.t) {
            hit.t = t;
            double n[3] = {0, 0, 0};
            n[a] = ds[a] > 0 ? -1.0 : 1.0;
            hit.normal = {n[0], n[1], n[2]};
            if (a == 2) {
                hit.surface = ds[a] > 0 ? Surface::Ceiling : Surface::Floor;
                hit.colour = ds[a] > 0 ? std::array<int, 3>{235, 235, 230} : std::array<int, 3>{140, 125, 110};
            } else {
                hit.surface = Surface::Wall;
                hit.colour = room.wallColours[size_t(a * 2 + (ds[a] > 0 ? 1 : 0))];
            }
        }
    }
    for (const Box& b : room.furniture) {
        double t = 0;
        Vec n;
        // The order of the two tests matters, because t and n are meaningful only after enterBox
        // has returned true.
        if (enterBox(o, d, b, t, n) && t < hit.t) {
            hit.t = t;
            hit.normal = n;
            hit.surface = b.surface;
            hit.colour = b.colour;
        }
    }
    return hit;
}

// splitmix64: fast, seedable and the same on every platform.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, giving a
    // value from 0 up to but not including 1.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double gaussian()
    {
        // Box-Muller transform with mean 0 and deviation 1. The lower bound on u keeps the
        // logarithm finite when uniform() returns 0. Each call consumes two numbers of the stream,
        // u first, so adding or reordering calls changes all points that follow for the same seed.
        const double u = std::max(uniform(), 1e-300), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * Pi * v);
    }
};

double albedo(Surface s)
{
    switch (s) {
        case Surface::Floor:
            return 0.45;
        case Surface::Ceiling:
            return 0.85;
        case Surface::Wall:
            return 0.7;
        case Surface::Desk:
            return 0.35;
        case Surface::Cabinet:
            return 0.55;
        case Surface::Pillar:
            return 0.75;
        case Surface::Crate:
            return 0.4;
    }
    // Reached only for a value outside the enumerators, since the switch covers each of them.
    return 0.5;
}

// Brightness factor of the surface pattern at a world point: floor tiles, wood grain, stripes.
double pattern(Surface s, const Vec& p)
{
    switch (s) {
        case Surface::Floor: {
            // The parity of the summed tile numbers makes a chessboard of 0.6 m tiles. At (1.0,
            // 0.2) the sum is 1 + 0, which is odd, and neither remainder is under 0.01, so the
            // factor is 0.85. At (1.205, 0.3) the sum is 2, but x is 0.005 past a joint, so the
            // grout factor gives 0.6.
            const int tile = int(std::floor(p.x / 0.6)) + int(std::floor(p.y / 0.6));
            const double grout =
                (std::fmod(std::fabs(p.x), 0.6) < 0.01 || std::fmod(std::fabs(p.y), 0.6) < 0.01) ? 0.6 : 1.0;
            return (tile % 2 == 0 ? 1.0 : 0.85) * grout;
        }
        case Surface::Desk:
        case Surface::Crate:
            // The inner sine bends the stripes of the outer one, and the factor stays between 0.70
            // and 1.00.
            return 0.85 + 0.15 * std::sin(40.0 * (p.x + 0.3 * p.y) + 3.0 * std::sin(7.0 * p.y));
        case Surface::Wall:
            // Darkens the lowest 10 cm like a skirting board and draws a 2 cm stripe at each full
            // metre of height: 0.05 gives 0.5, 1.01 gives 0.8 and 1.5 gives 1.0.
            return p.z < 0.1 ? 0.5 : (std::fmod(p.z, 1.0) < 0.02 ? 0.8 : 1.0);
        default:
            return 1.0;
    }
}

// One measured point in both frames. world is computed from the noisy range, so it agrees with
// range, azimuth and elevation once the station's yaw and origin are applied.
struct ScanPoint {
    double range, azimuth, elevation; // scanner frame
    Vec world;
    int intensity; // 0..4095 (the text file shifts it by -2048)
    std::array<int, 3> rgb;
};

struct Grid {
    std::int64_t rows = 0, cols = 0;
};

Grid gridFor(std::int64_t pointsPerScan)
{
    // About twice as many columns (full turn) as rows (150 degrees), rows dividing the count.
    std::int64_t rows = std::max<std::int64_t>(10, std::int64_t(std::sqrt(double(pointsPerScan) / 2.0)));
    // Searches downwards for the first row count that divides the points exactly. 500000 points
    // start at sqrt(250000) = 500, which divides at once and gives 500 x 1000; 250 points start at
    // 11, which fails, and end at 10 x 25.
    for (std::int64_t r = rows; r >= 10; --r)
        if (pointsPerScan % r == 0 && pointsPerScan / r >= 10) {
            rows = r;
            break;
        }
    // Without an exact divisor the columns are rounded down, and both sides are at least 10, so
    // rows * cols can differ from the request: 15 points become 10 x 10. Callers must count with
    // the grid, not with the requested number.
    return {rows, std::max<std::int64_t>(10, pointsPerScan / rows)};
}

constexpr double ElevationMax = 90.0 * Pi / 180.0;
constexpr double ElevationMin = -60.0 * Pi / 180.0;

// Uses the centre of each column, so the first and last columns do not coincide at -Pi and +Pi.
// Four columns look at -135, -45, 45 and 135 degrees.
double azimuthOf(std::int64_t c, std::int64_t cols) { return -Pi + 2.0 * Pi * (double(c) + 0.5) / double(cols); }
double elevationOf(std::int64_t r, std::int64_t rows)
{
    // Row 0 is the highest. With 10 rows the step is 15 degrees, from 82.5 in row 0 down to -52.5
    // in row 9, so no ray points exactly straight up.
    return ElevationMax - (ElevationMax - ElevationMin) * (double(r) + 0.5) / double(rows);
}

// Column after column, rows fastest, as a rotating terrestrial scanner records them.
template <typename Sink>
void scan(const Room& room, const Position& pos, const Grid& grid, Random& rng, Sink&& sink)
{
    // Each ray takes five gaussian values in a fixed order: range, intensity, then red, green and
    // blue. They are drawn whatever the sink does, which keeps the points independent of the
    // chosen output formats.
    for (std::int64_t c = 0; c < grid.cols; ++c) {
        const double azLocal = azimuthOf(c, grid.cols);
        // Rays are cast in world coordinates, but the point keeps the azimuth without yaw, because
        // the E57 pose adds the yaw again.
        const double azWorld = azLocal + pos.yaw;
        const double ca = std::cos(azWorld), sa = std::sin(azWorld);
        for (std::int64_t r = 0; r < grid.rows; ++r) {
            const double el = elevationOf(r, grid.rows);
            const double ce = std::cos(el), se = std::sin(el);
            const Vec d{ce * ca, ce * sa, se};
            const Hit hit = castRay(room, pos.origin, d);
            const double cosInc = std::fabs(d.x * hit.normal.x + d.y * hit.normal.y + d.z * hit.normal.z);
            const double sigma = 0.002 + 0.0001 * hit.t;
            // The noise grows from 2 mm by 0.1 mm per metre, so it is 3 mm at 10 m. The upper
            // limit of 99 m keeps the range inside the E57 range field, which ends at 100 m.
            const double range = std::clamp(hit.t + sigma * rng.gaussian(), 0.05, 99.0);
            ScanPoint p;
            p.range = range;
            p.azimuth = azLocal;
            p.elevation = el;
            p.world = pos.origin + d * range;
            // The pattern is read at the exact surface point, so range noise cannot push it across
            // a tile or stripe edge.
            const double pat = pattern(hit.surface, pos.origin + d * hit.t);
            // A plain wall hit head-on at 10 m gives 0.7 * 1 * 1 / 1.3 = 0.538, an intensity of
            // about 2205 before noise.
            const double reflect = albedo(hit.surface) * pat * (0.3 + 0.7 * cosInc) / (1.0 + 0.03 * hit.t);
            p.intensity = std::clamp(int(4095.0 * reflect + 40.0 * rng.gaussian()), 0, 4095);
            const double shade = (0.55 + 0.45 * cosInc) * pat;
            for (int k = 0; k < 3; ++k)
                p.rgb[size_t(k)] = std::clamp(int(hit.colour[size_t(k)] * shade + 6.0 * rng.gaussian()), 0, 255);
            sink(r, c, p);
        }
    }
}

// Buffers text and writes it in blocks of about 4 MiB. It owns the file from construction to
// destruction, and the destructor writes what is still buffered, so the file is complete only
// after the object is gone.
class TextWriter {
public:
    explicit TextWriter(const std::string& path) : mFile(std::fopen(path.c_str(), "wb"))
    {
        if (!mFile) {
            std::fprintf(stderr, "make_e2e_clouds: cannot write %s\n", path.c_str());
            std::exit(1);
        }
        mBuffer.reserve(1 << 22);
    }
    ~TextWriter()
    {
        flush();
        if (std::fclose(mFile) != 0)
            std::fprintf(stderr, "make_e2e_clouds: closing the text file failed\n");
    }
    void line(const std::string& s)
    {
        mBuffer += s;
        mBuffer += '\n';
    }
    void point(const ScanPoint& p)
    {
        // The separators are written without a bounds check, so the buffer must hold the longest
        // line. With ranges up to 99 m and these rooms a line stays under 50 bytes; more columns
        // or digits need a new look at this size.
        char text[160];
        char* at = text;
        char* const end = text + sizeof text;
        for (double v : {p.world.x, p.world.y, p.world.z}) {
            at = std::to_chars(at, end, v, std::chars_format::fixed, 4).ptr;
            *at++ = ' ';
        }
        at = std::to_chars(at, end, p.intensity - 2048).ptr;
        for (int v : p.rgb) {
            *at++ = ' ';
            at = std::to_chars(at, end, v).ptr;
        }
        *at++ = '\n';
        mBuffer.append(text, size_t(at - text));
        // Flushing 256 bytes before the reserved 4 MiB leaves room for a count line and another
        // point, so appending does not make the buffer grow.
        if (mBuffer.size() > (1 << 22) - 256)
            flush();
    }

private:
    void flush()
    {
        // A short write ends the program with status 1, so a full disk does not pass as a finished
        // cloud.
        if (!mBuffer.empty() && std::fwrite(mBuffer.data(), 1, mBuffer.size(), mFile) != mBuffer.size()) {
            std::fprintf(stderr, "make_e2e_clouds: writing the text file failed\n");
            std::exit(1);
        }
        mBuffer.clear();
    }
    std::FILE* mFile;
    std::string mBuffer;
};

struct Options {
    std::int64_t points = 2000000;
    std::string out = ".";
    std::string name;
    bool pts = true;
    bool e57 = true;
    // 0 means not given; parse then chooses by the number of points.
    int positions = 0;
    std::uint64_t seed = 1;
};

// Ends the program, so callers need no return after it. A null message prints the usage text
// alone.
[[noreturn]] void usage(const char* message)
{
    if (message)
        std::fprintf(stderr, "make_e2e_clouds: %s\n", message);
    std::fprintf(stderr,
                 "usage: make_e2e_clouds --points N --out DIR [--name NAME] [--formats pts,e57]\n"
                 "                       [--positions P] [--seed S]\n");
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help")
            usage(nullptr);
        // Every option other than help takes a value, so a last argument without one is an error
        // before its name is even looked at.
        if (i + 1 >= argc)
            usage(("missing value after " + a).c_str());
        const std::string v = argv[++i];
        if (a == "--points")
            o.points = std::atoll(v.c_str());
        else if (a == "--out")
            o.out = v;
        else if (a == "--name")
            o.name = v;
        else if (a == "--formats") {
            // A plain substring search, so the order and the separator of the formats do not
            // matter.
            o.pts = v.find("pts") != std::string::npos;
            o.e57 = v.find("e57") != std::string::npos;
        } else if (a == "--positions")
            o.positions = std::atoi(v.c_str());
        else if (a == "--seed")
            o.seed = std::strtoull(v.c_str(), nullptr, 10);
        else
            usage(("unknown option " + a).c_str());
    }
    if (o.points < 1000)
        usage("--points needs at least 1000");
    // Must come before the range check below, which would refuse the 0 that stands for the
    // default.
    if (o.positions == 0)
        o.positions = o.points >= 10000000 ? 8 : 4;
    if (o.positions < 1 || o.positions > 64)
        usage("--positions needs 1 to 64");
    if (o.name.empty())
        o.name = "rooms_" + std::to_string(o.points);
    if (!o.pts && !o.e57)
        usage("--formats needs pts, e57 or both");
    return o;
}

} // namespace

// Each position is scanned once, and the sink feeds both outputs from the same points. Text is
// streamed as it is produced, while the E57 columns of all positions stay in memory until the file
// is encoded at the end.
int main(int argc, char** argv)
{
    namespace T = Velmora::Oravex::E57::TestSupport;
    const Options opt = parse(argc, argv);
    const std::vector<Room> rooms = makeBuilding();
    const std::vector<Position> positions = positionsFor(opt.positions);
    // The division drops any remainder, and gridFor may adjust the count again, so total is taken
    // from the grid and is what the last line prints.
    const Grid grid = gridFor(opt.points / opt.positions);
    const std::int64_t total = grid.rows * grid.cols * std::int64_t(positions.size());

    std::unique_ptr<TextWriter> text;
    if (opt.pts)
        text = std::make_unique<TextWriter>(opt.out + "/" + opt.name + ".pts");
    T::TestFile file;
    file.guid = "{e2e-" + opt.name + "}";

    for (size_t s = 0; s < positions.size(); ++s) {
        const Position& pos = positions[s];
        // Each position has its own stream: seed 1 gives the starting states 1000003, 1000004 and
        // so on. A position's noise therefore does not depend on how many numbers earlier ones
        // used.
        Random rng{opt.seed * 1000003ULL + s};
        T::TestScan e57scan;
        std::vector<std::int64_t> range, intensity, red, green, blue, row, col;
        std::vector<double> azimuth, elevation;
        if (opt.e57) {
            const size_t n = size_t(grid.rows * grid.cols);
            for (auto* v : {&range, &intensity, &red, &green, &blue, &row, &col})
                v->reserve(n);
            azimuth.reserve(n);
            elevation.reserve(n);
        }
        // The count line must precede the points of its block, so it is written before the scan
        // starts.
        if (text)
            text->line(std::to_string(grid.rows * grid.cols));
        double rMin = 1e300, rMax = 0;
        Vec lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        scan(rooms[size_t(pos.room)], pos, grid, rng, [&](std::int64_t r, std::int64_t c, const ScanPoint& p) {
            if (text)
                text->point(p);
            if (!opt.e57)
                return;
            // Rounds to the nearest 0.1 mm unit: 5.12344 m becomes 51234. The range limits below
            // use this rounded value, so they match what is stored.
            const std::int64_t raw = std::int64_t(std::floor(p.range / 0.0001 + 0.5));
            range.push_back(raw);
            rMin = std::min(rMin, raw * 0.0001);
            rMax = std::max(rMax, raw * 0.0001);
            azimuth.push_back(p.azimuth);
            // Goes through float so that the stored value is exactly one that single precision can
            // hold.
            elevation.push_back(double(float(p.elevation)));
            intensity.push_back(p.intensity);
            red.push_back(p.rgb[0]);
            green.push_back(p.rgb[1]);
            blue.push_back(p.rgb[2]);
            row.push_back(r);
            col.push_back(c);
            // Undoes the pose, first the position and then the yaw, so the Cartesian bounds are in
            // the scanner frame, like the spherical columns.
            const Vec local{p.world.x - pos.origin.x, p.world.y - pos.origin.y, p.world.z - pos.origin.z};
            const double cy = std::cos(-pos.yaw), sy = std::sin(-pos.yaw);
            const Vec l{cy * local.x - sy * local.y, sy * local.x + cy * local.y, local.z};
            lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
            hi = {std::max(hi.x, l.x), std::max(hi.y, l.y), std::max(hi.z, l.z)};
        });
        if (!opt.e57)
            continue;
        e57scan.guid = "{e2e-" + opt.name + "-station-" + std::to_string(s + 1) + "}";
        e57scan.name = "Station " + std::to_string(s + 1);
        e57scan.sensorVendor = "e2e bench";
        // The pose is a unit quaternion, w first, for a turn about z, followed by the position.
        // Half the yaw is used: 0.3 radians gives about (0.989, 0, 0, 0.149).
        e57scan.pose = std::array<double, 7>{std::cos(pos.yaw / 2), 0,           0, std::sin(pos.yaw / 2), pos.origin.x,
                                             pos.origin.y,          pos.origin.z};
        e57scan.indexBounds = std::array<std::int64_t, 4>{0, grid.rows - 1, 0, grid.cols - 1};
        e57scan.cartesianBounds = std::array<double, 6>{lo.x, hi.x, lo.y, hi.y, lo.z, hi.z};
        e57scan.sphericalBounds = std::array<double, 6>{rMin, rMax, ElevationMin, ElevationMax, -Pi, Pi};
        e57scan.intensityLimits = std::array<double, 2>{0.0, 4095.0};
        e57scan.colorLimits = std::array<double, 6>{0, 255, 0, 255, 0, 255};
        T::TestField rangeField;
        rangeField.name = "sphericalRange";
        rangeField.kind = T::FieldKind::ScaledInteger;
        rangeField.minimum = 0;
        // With the scale of 0.0001 the integers cover 0 to 100 m; the clamp in scan keeps them at
        // or below 990000.
        rangeField.maximum = 1000000;
        rangeField.scale = 0.0001;
        rangeField.integers = std::move(range);
        // The columns are moved, not copied, into the scan. They are declared inside the loop, so
        // the next position starts with fresh ones.
        e57scan.fields.push_back(std::move(rangeField));
        e57scan.fields.push_back(T::TestField::real("sphericalAzimuth", false, std::move(azimuth)));
        e57scan.fields.push_back(T::TestField::real("sphericalElevation", true, std::move(elevation)));
        e57scan.fields.push_back(T::TestField::integer("intensity", 0, 4095, std::move(intensity)));
        e57scan.fields.push_back(T::TestField::integer("colorRed", 0, 255, std::move(red)));
        e57scan.fields.push_back(T::TestField::integer("colorGreen", 0, 255, std::move(green)));
        e57scan.fields.push_back(T::TestField::integer("colorBlue", 0, 255, std::move(blue)));
        e57scan.fields.push_back(T::TestField::integer("rowIndex", 0, grid.rows - 1, std::move(row)));
        e57scan.fields.push_back(T::TestField::integer("columnIndex", 0, grid.cols - 1, std::move(col)));
        file.scans.push_back(std::move(e57scan));
    }
    // Destroying the writer flushes and closes the text file before the E57 encoding begins.
    text.reset();
    if (opt.e57) {
        const T::WrittenE57 written = T::writeE57(file);
        // The encoded bytes are complete here, so the columns are released before the file is
        // written.
        file.scans.clear();
        T::writeE57File(opt.out + "/" + opt.name + ".e57", written.bytes);
    }
    std::printf("%s: %lld points, %zu positions, grid %lld x %lld\n", opt.name.c_str(), (long long)total,
                positions.size(), (long long)grid.rows, (long long)grid.cols);
    return 0;
}
