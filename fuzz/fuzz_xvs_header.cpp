// libFuzzer target: arbitrary bytes as a scan file (".xvs") through what a project save reads of
// it: the header checks behind VoxelTreeRunTime::loadFromMedium (with and without the stored
// pose), the placed bounds, and the bounded point sample of the preview. Any crash, hang, leak
// or sanitizer report is a fault.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/ScanFileInfo.h"
#include "platform/engine/VoxelTreeRunTime.h"
#include "platform/engine/XVEngineState.h"

using namespace Velmora::Oravex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input is the whole file, so the seeds are scan files as the converter writes them.
    const auto xvsPath = xvfuzz::workFolder("xvs") / "input.xvs";
    xvfuzz::writeBytes(xvsPath, data, size);
    const std::wstring path = xvsPath.wstring();

    static Engine::XVEngineState engine;
    double sum = 0;
    for (const bool usePose : {false, true}) {
        Engine::VoxelTreeRunTime node(engine);
        node.setUseFileHeaderTransform(usePose);
        (void)node.loadFromMedium(path);
        if (node.isLoaded()) {
            const Foundation::XVBox placed = node.getTransformedBounds();
            sum += placed.getMin().x + placed.getMax().z + double(node.getPointCount());
        }
    }

    Engine::ScanFileInfo info;
    const Foundation::XVCode code = Engine::readScanFileInfo(path, info);
    if (code == Foundation::StatusSuccess || code == Foundation::StatusLoadedWithWarnings) {
        std::vector<Engine::SampledPoint> points;
        (void)Engine::sampleScanPoints(path, info, 512, points);
        for (const Engine::SampledPoint& p : points)
            sum += p.position.x + p.rgb[0];
    }
    (void)sum;
    return 0;
}
