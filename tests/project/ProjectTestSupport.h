/*
 * Supplies the project tests with input and with an independent view of the output. writeScans
 * makes the scan files whose paths go into a save; afterwards readZip unpacks the saved archive
 * into memory and ProjectXml picks out its XML and JPEG entries. The contents are copied into
 * strings, so no archive handle stays open after a call. An archive that cannot be opened gives an
 * empty list and therefore a null root, which tests check before going deeper.
 */
#pragma once
// Helpers of the project tests: fixture scan files, reading a project archive back through
// minizip's reader and tinyxml2 (neither is the writer under test), and a folder that refuses
// writes (permissions, or the immutable flag for root).

#include "ScratchFolder.h"
#include "fs/WriteLock.h"
#include "xvs/ScanHeaderFixture.h"

#include <minizip/unzip.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace project_test {

// Widens byte by byte without decoding, so paths passed here have to be ASCII.
inline std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file that cannot be opened reads as an empty string.
inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const std::string& path, const std::string& text)
{
    // The stream is a temporary that closes at the end of the statement, so the text is written
    // out before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct ZipEntry {
    std::string name;
    int method = 0;
    std::string data;
};

inline std::vector<ZipEntry> readZip(const std::string& path)
{
    std::vector<ZipEntry> out;
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr)
        return out;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[512];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        ZipEntry e;
        e.name = name;
        e.method = static_cast<int>(info.compression_method);
        unzOpenCurrentFile(zip);
        char buf[8192];
        // The reader returns 0 at the end of the entry and a negative value on an error; both end
        // the loop.
        for (int n; (n = unzReadCurrentFile(zip, buf, sizeof(buf))) > 0;)
            e.data.append(buf, static_cast<std::size_t>(n));
        unzCloseCurrentFile(zip);
        out.push_back(e);
    }
    unzClose(zip);
    return out;
}

// The archive's XML entry parsed; null root when there is none.
struct ProjectXml {
    tinyxml2::XMLDocument doc;
    std::string xmlName, jpgName;
    std::string jpg;
    const tinyxml2::XMLElement* root() const { return doc.FirstChildElement("Velmora"); }

    explicit ProjectXml(const std::string& archive)
    {
        for (const ZipEntry& e : readZip(archive)) {
            if (e.name.size() > 4 && e.name.substr(e.name.size() - 4) == ".xml") {
                xmlName = e.name;
                // The parser keeps its own copy of the text, so the entry may go away after the
                // loop.
                doc.Parse(e.data.data(), e.data.size());
            } else if (e.name.size() > 4 && e.name.substr(e.name.size() - 4) == ".jpg") {
                jpgName = e.name;
                jpg = e.data;
            }
        }
    }
    std::vector<std::string> childTags() const
    {
        std::vector<std::string> tags;
        if (root() != nullptr)
            for (auto* c = root()->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
                tags.push_back(c->Name());
        return tags;
    }
};

using test_support::setImmutable;
using test_support::WriteLock;

// Writes `count` fixture scans into the folder; returns their paths.
inline std::vector<std::wstring> writeScans(const test_support::ScratchFolder& dir, int count,
                                            std::vector<std::string>* ids = nullptr)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        xvs_test::ScanHeaderSpec spec;
        spec.id = xvs_test::freshScanId();
        // The scans lie apart along X: scan 0 spans 0 to 10 and scan 2 spans 200 to 210.
        spec.boundsMin[0] = 100.0 * i;
        spec.boundsMax[0] = 100.0 * i + 10.0;
        const std::string path = dir.file("scan" + std::to_string(i) + ".xvs");
        xvs_test::writeScanFile(path, spec);
        if (ids != nullptr)
            ids->push_back(spec.id);
        paths.push_back(wide(path));
    }
    return paths;
}

} // namespace project_test
