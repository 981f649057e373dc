// A range image (.xvc) given as input with tiles that cannot be read: the built xvconvert
// fails the scan as an invalid range image, writes no scan file, and keeps a sound image's
// conversion as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "E2ETestSupport.h"
#include "tools/XvConvertProcess.h"
#include "xvc/TestXvcWriter.h"

namespace {

namespace fs = std::filesystem;
using Velmora::Oravex::ImportExport::E2E::RunFolders;

// Every pixel measured, 200 x 100 cells in 8 tiles of 50 x 50.
XvcTest::XvcLayout writeImage(const fs::path& path)
{
    XvcTest::TestImage image;
    image.columns = 200;
    image.rows = 100;
    image.azimuth[0] = 1.0;
    image.azimuth[1] = -1.0;
    // Each axis is start, end and step, and they agree with the grid: 200 columns of -0.01 lead
    // from 1.0 to -1.0, 100 rows from 0.5 to -0.5.
    image.azimuth[2] = -0.01;
    image.elevation[0] = 0.5;
    image.elevation[1] = -0.5;
    image.elevation[2] = -0.01;
    // Takes no arguments, so columns and rows must be set before it, and pixels only after it.
    image.resize();
    // The third argument runs from 50000 to 50000 + 37 * 499 = 68463, so it is never zero. The
    // last one differs for each pixel and peaks at 199 * 100 + 99 = 19999, which fits 16 bits.
    for (std::uint32_t c = 0; c < image.columns; ++c)
        for (std::uint32_t r = 0; r < image.rows; ++r)
            image.setPixel(c, r, 50000 + 37 * ((c * 7 + r * 3) % 500), 0, 0, static_cast<std::uint16_t>(c * 100 + r));
    image.fillColor(120, 90, 60);
    return XvcTest::writeXvc(path.string(), image);
}

TEST(DamagedRangeImageInput, FailsWithTheInvalidRangeImageStatus)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders folders;
    const XvcTest::XvcLayout layout = writeImage(folders.in() / "sound.xvc");
    // 4 x 2 tiles. The cases below index tileOffsets and expect "of 8" in a message, so a
    // different tiling must stop the test here.
    ASSERT_EQ(layout.tileCount, 8u);
    // The undamaged image has to convert first; otherwise the failures below could not be put down
    // to the damage.
    const xvtest::XvConvertResult sound =
        xvtest::runXvconvert({"--out", (folders.out() / "sound").string(), (folders.in() / "sound.xvc").string()});
    ASSERT_EQ(sound.exitCode, 0) << sound.out << sound.err;
    ASSERT_NE(sound.out.find("sound  100 StatusSuccess"), std::string::npos) << sound.out;

    const struct {
        const char* what;
        std::function<void(const std::string&)> damage;
        const char* says;
    } cases[] = {
        {"one tile overwritten",
         [&](const std::string& p) {
             XvcTest::overwriteBytes(p, layout.tileOffsets[3] + 2, std::vector<std::uint8_t>(40, 0x5a));
         },
         "1 of 8 tiles cannot be read"},
        {"every tile but the first cut off",
         [&](const std::string& p) { XvcTest::truncateFile(p, layout.tileOffsets[1] + 5); }, "truncated"},
        {"last tile cut short", [&](const std::string& p) { XvcTest::truncateFile(p, layout.fileSize - 3); },
         "truncated"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "damaged" + std::to_string(k++);
        const fs::path input = folders.in() / (name + ".xvc");
        // Each case damages its own copy, so damage never adds up. The counter keeps names
        // distinct, as copy_file throws when the target exists.
        fs::copy_file(folders.in() / "sound.xvc", input);
        c.damage(input.string());
        const fs::path out = folders.out() / name;
        const xvtest::XvConvertResult run = xvtest::runXvconvert({"--out", out.string(), input.string()});
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find(name + "  1003 StatusInvalidRangeImage"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // Also holds when the run never created its output folder.
        EXPECT_FALSE(fs::exists(out / (name + ".xvs")));
    }
}

} // namespace
