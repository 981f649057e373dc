#pragma once
// Command line of xvconvert: the input files, the folders, and the scan settings that every
// input gets. parseConvertOptions turns the arguments into these options or a message for the
// user; nothing here touches the file system.

#include <string>
#include <vector>

#include "scanrecords/ScanImportData.h"

namespace XvConvert {

inline constexpr const char* ProgramName = "xvconvert";
inline constexpr const char* ProgramVersion = "0.1.0";

struct ConvertOptions {
    std::vector<std::wstring> inputFiles;
    std::wstring outputDirectory; // empty: the current folder
    std::wstring tempDirectory;   // empty: a fresh folder under the system temporary folder
    std::wstring pluginDirectory; // empty: no plug-ins
    std::wstring projectFile;     // empty: no project file is assembled
    bool projectAssets = false;   // describe each scan as an asset of the project
    bool projectPreview = true;   // render the project's preview image
    // Settings copied into the record of every input file.
    Velmora::Oravex::ImportExport::ScanImportData scanSettings;
    // Which text-layout settings the user gave; the others take the defaults of the file's
    // extension when the scan is read.
    bool columnsGiven = false;
    bool separatorsGiven = false;
    bool skipLinesGiven = false;
    bool textScaleGiven = false;
};

enum class ParseOutcome { Convert, ShowHelp, ShowVersion, Error };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Error;
    std::string message; // what was wrong, for ParseOutcome::Error
    ConvertOptions options;
};

// Arguments without the program name.
ParseResult parseConvertOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string usageText();

} // namespace XvConvert
