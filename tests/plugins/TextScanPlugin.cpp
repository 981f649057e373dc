// A small import plug-in for tests. It reads a line-based scan format of its own:
//
//   xvts
//   scan <name> <structured 0|1> <coordinateMode> <coordinateSystem|-> <geoUnitCode> <rows> <columns>
//        <azMin> <azMax> <elMin> <elMax> <azStep> <elStep> <16 transform values, row-major>
//   p <x> <y> <z> <r> <g> <b> <intensity> <valid 0|1> <azimuth> <elevation> <timestamp> <class>
//   ...
//
// Several "scan" blocks may follow each other; the points after a scan line belong to it.
// Numbers are read as strtod reads them, so "nan", "inf" and out-of-range values come through.
// Built with PLUGIN_HOLD, a point is not handed over while a file "<scan file>.hold" exists
// (for at most a minute), so that a test can keep an import inside its scan.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <cwctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/sources/plugin/IXVImportPlugin.h"

using namespace Velmora::Oravex::ImportExport;

namespace {

// Stream extraction refuses "nan" and "inf" and sets the value to 0 when it overflows; a word
// through strtod keeps them, as a plug-in reading real data would hand them over.
struct Number {
    double& value;
};
struct SmallNumber {
    float& value;
};

std::istream& operator>>(std::istream& in, Number number)
{
    std::string word;
    if (!(in >> word))
        return in;
    char* end = nullptr;
    number.value = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0')
        in.setstate(std::ios::failbit);
    return in;
}

std::istream& operator>>(std::istream& in, SmallNumber number)
{
    double wide = 0.0;
    in >> Number{wide};
    number.value = static_cast<float>(wide);
    return in;
}

struct Scan {
    ExternalScanHeader header;
    ExternalStructuredInfo grid;
    std::vector<ExternalPointRecord> points;
};

class TextScanParser final : public IXVImportPluginFileParser {
public:
    bool openFile(const XVString& path) override
    {
        mScans.clear();
        mPath = path.getString();
        std::ifstream in(path.getString());
        std::string line;
        if (!in || !std::getline(in, line) || line != "xvts")
            return false;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tag;
            words >> tag;
            if (tag == "scan") {
                Scan scan;
                std::string name, cs;
                int structured = 0;
                words >> name >> structured >> scan.header.coordinateMode >> cs >> scan.header.geoUnitCode >>
                    scan.grid.rows >> scan.grid.columns >> Number{scan.grid.azimuthMin} >>
                    Number{scan.grid.azimuthMax} >> Number{scan.grid.elevationMin} >> Number{scan.grid.elevationMax} >>
                    Number{scan.grid.azimuthStep} >> Number{scan.grid.elevationStep};
                for (double& value : scan.header.transform)
                    words >> Number{value};
                if (!words)
                    return false;
                scan.header.name = XVString(name);
                scan.header.coordinateSystem = cs == "-" ? XVString() : XVString(cs);
                scan.header.isStructured = structured != 0;
                scan.header.sourceKind = 7;
                scan.header.hasColor = true;
                scan.header.hasIntensity = true;
                mScans.push_back(std::move(scan));
            } else if (tag == "p" && !mScans.empty()) {
                ExternalPointRecord p;
                int valid = 0, classification = 0;
                words >> Number{p.x} >> Number{p.y} >> Number{p.z} >> p.red >> p.green >> p.blue >>
                    Number{p.intensity} >> valid >> SmallNumber{p.azimuth} >> SmallNumber{p.elevation} >>
                    Number{p.timestamp} >> classification;
                if (!words)
                    return false;
                p.alpha = 255;
                p.positionValid = valid != 0;
                p.classification = static_cast<std::uint8_t>(classification);
                mScans.back().points.push_back(p);
            }
        }
        return true;
    }
    bool closeFile() override
    {
        mScans.clear();
        return true;
    }
    std::uint64_t getScanCount() override { return mScans.size(); }
    ExternalScanHeader getScanHeader(std::uint64_t index) override
    {
        return index < mScans.size() ? mScans[index].header : ExternalScanHeader();
    }
    ExternalStructuredInfo getStructuredInfo(std::uint64_t index) override
    {
        return index < mScans.size() ? mScans[index].grid : ExternalStructuredInfo();
    }
    bool selectScan(std::uint64_t index) override
    {
        if (index >= mScans.size())
            return false;
        mSelected = index;
        mNext = 0;
        return true;
    }
    bool readNextPoint(ExternalPointRecord& point) override
    {
        if (mSelected >= mScans.size() || mNext >= mScans[mSelected].points.size())
            return false;
#ifdef PLUGIN_HOLD
        for (int waited = 0; waited < 60000 && std::filesystem::exists(mPath + ".hold"); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
        point = mScans[mSelected].points[mNext++];
        return true;
    }
    std::uint64_t getPointCount() override { return mSelected < mScans.size() ? mScans[mSelected].points.size() : 0; }

private:
    std::vector<Scan> mScans;
    std::uint64_t mSelected = ~std::uint64_t{0};
    std::uint64_t mNext = 0;
    std::string mPath;
};

class TextScanPlugin final : public IXVImportPlugin {
public:
    virtual ~TextScanPlugin() = default;
    XVBuffer<ImportFileInfo> getFileInfos() override
    {
        XVBuffer<ImportFileInfo> infos;
        infos.append(ImportFileInfo{XVString(PLUGIN_EXTENSION), XVString(L"Test text scans")});
        return infos;
    }
    IXVImportPluginFileParser* createFileParser(const XVString&) override { return new TextScanParser(); }
    bool supportsFile(const XVString& file) override
    {
        const std::wstring ext(PLUGIN_EXTENSION);
        const std::wstring& name = file.getWString();
        if (name.size() < ext.size())
            return false;
        for (std::size_t i = 0; i < ext.size(); ++i) {
            if (std::towlower(name[name.size() - ext.size() + i]) != std::towlower(ext[i]))
                return false;
        }
        return true;
    }
    void getVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch) override
    {
        major = PLUGIN_MAJOR;
        minor = PLUGIN_MINOR;
        patch = 0;
    }
    XVString getPluginPath() override { return XVString(); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) IXVImportPlugin* createPlugin()
{
#ifdef PLUGIN_CREATE_THROWS
    throw std::runtime_error("cannot create the plug-in");
#else
    return new TextScanPlugin();
#endif
}

extern "C" __attribute__((visibility("default"))) void destroyPlugin(IXVImportPlugin* plugin)
{
    delete static_cast<TextScanPlugin*>(plugin);
}
