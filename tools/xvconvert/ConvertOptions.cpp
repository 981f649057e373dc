/*
 * Turns the command-line words into one ConvertOptions, or into an outcome and message that end
 * the run. Small parsers in the unnamed namespace each take one text and give back a value or a
 * refusal, and parseConvertOptions walks the arguments once from left to right, storing what they
 * return. The walk stops at the first problem. A repeated option overwrites its earlier value,
 * while input files add up. Checks that concern two options together wait until the walk is over,
 * so the order on the command line does not matter to them.
 */
#include "ConvertOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "scanrecords/ImportTextUtils.h"
#include "scanrecords/TextScanProperties.h"

namespace XvConvert {

using namespace Velmora::Oravex::ImportExport;

namespace {

// A name that ends in ".xvp" (in any case) after a non-empty base name.
bool isProjectFileName(std::string_view path)
{
    // Must stay in lower case: the loop below lowers only the characters of the path before
    // comparing.
    constexpr std::string_view kEnding = ".xvp";
    // The base name is judged without its folders, so "out/.xvp" counts as the bare name ".xvp"
    // and is refused.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A name of exactly four characters can only be the ending itself, so it fails as well: ".xvp"
    // is refused and "a.xvp" passes. The test also keeps the subtraction in the next step from
    // wrapping around.
    if (name.size() <= kEnding.size())
        return false;
    const std::string_view ending = name.substr(name.size() - kEnding.size());
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII names can have where char is signed.
    for (std::size_t i = 0; i < kEnding.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(ending[i])) != kEnding[i])
            return false;
    return true;
}

// Reads a whole number that fills the entire text and lies within low and high, both included.
// std::from_chars skips no blanks and takes no plus sign, so " 5", "+5" and "5k" all give nothing.
std::optional<long long> parseInteger(std::string_view text, long long low, long long high)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text, otherwise "12a" would pass as 12. A number
    // too large for long long arrives here as an error code and is refused too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// Reads a decimal number that fills the entire text. The decimal sign is a point whatever the
// locale, because std::from_chars ignores locales.
std::optional<double> parseFinite(std::string_view text)
{
    // std::from_chars refuses a leading plus, so it is taken off first: "+0.5" is read as 0.5.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Emptiness is tested after the plus is gone, so a lone "+" is refused. The finite test is
    // needed because std::from_chars accepts "inf" and "nan" as numbers.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale
// and multi-byte characters stay whole.
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Names are looked up first, in any case, and a text that is no name may still be a numeric kind
// code. An empty text is neither and gives nothing.
std::optional<std::int32_t> parseColumnKind(std::string_view name)
{
    // Several spellings may share a code, such as "i" and "intensity". A name added here should
    // also go into the message in parseColumns and into usageText, which list the names by hand.
    static const std::map<std::string, std::int32_t, std::less<>> kinds = {{"x", TextColumnX},
                                                                           {"y", TextColumnY},
                                                                           {"z", TextColumnZ},
                                                                           {"i", TextColumnIntensity},
                                                                           {"intensity", TextColumnIntensity},
                                                                           {"r", TextColumnRed},
                                                                           {"g", TextColumnGreen},
                                                                           {"b", TextColumnBlue},
                                                                           {"nx", TextColumnNormalX},
                                                                           {"ny", TextColumnNormalY},
                                                                           {"nz", TextColumnNormalZ},
                                                                           {"c", TextColumnClassification},
                                                                           {"class", TextColumnClassification},
                                                                           {"_", TextColumnIgnored},
                                                                           {"skip", TextColumnIgnored}};
    const std::string lower = lowerAscii(name);
    if (const auto it = kinds.find(lower); it != kinds.end())
        return it->second;
    // The bounds are the first and last kind codes accepted, so a number outside them is an
    // unknown column and never reaches the cast.
    if (const auto code = parseInteger(lower, TextColumnX, TextColumnIgnored))
        return static_cast<std::int32_t>(*code);
    return std::nullopt;
}

// "x,y,z,i,r,g,b" -> kind codes; X, Y and Z must all be there.
bool parseColumns(std::string_view text, std::vector<std::int32_t>& columns, std::string& error)
{
    // The list belongs to the caller's settings, so a second --columns replaces the first one
    // instead of adding to it.
    columns.clear();
    std::size_t start = 0;
    // With "less or equal", a trailing comma still yields one last, empty name: for "x,y," the
    // start becomes 4, which equals the size, and the empty name is reported as unknown. An empty
    // list fails in the same way.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view name =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto kind = parseColumnKind(name);
        if (!kind) {
            error =
                "unknown column '" + std::string(name) + "' in --columns (use x, y, z, i, r, g, b, nx, ny, nz, c or _)";
            return false;
        }
        // The position in the list is the position of the value on a line, so ignored columns are
        // stored as well.
        columns.push_back(*kind);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // A temporary record carries the list to hasPositionColumns, which takes text-scan properties
    // and not a bare list.
    TextScanProperties check;
    check.columns = columns;
    if (!hasPositionColumns(check)) {
        error = "--columns must name x, y and z";
        return false;
    }
    return true;
}

// Separator characters, with \t for a tab, \s for a blank and \\ for a backslash.
bool parseSeparators(const std::string& text, std::wstring& separators, std::string& error)
{
    // Escapes are resolved in narrow text first and the whole result is widened once, so a
    // multi-byte character is never converted in pieces.
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        // This test has to come before the next character is read, since a backslash at the end
        // has none.
        if (i + 1 == text.size()) {
            error = "--separators ends with a lone backslash";
            return false;
        }
        const char next = text[++i];
        if (next == 't')
            plain += '\t';
        else if (next == 's')
            plain += ' ';
        else if (next == '\\')
            plain += '\\';
        else {
            error = std::string("unknown escape \\") + next + " in --separators (use \\t, \\s or \\\\)";
            return false;
        }
    }
    // The caller's separators stay as they were when an escape is bad, because they are assigned
    // only after the whole text was read.
    separators = toWString(plain);
    if (separators.empty()) {
        error = "--separators needs at least one character";
        return false;
    }
    return true;
}

// Up axis of the source: x, y, z, -x, -y, -z (or the codes 0 to 5).
std::optional<std::int32_t> parseUpAxis(std::string_view text)
{
    // Codes 0 to 2 are the positive axes and 3 to 5 the negative ones in the same order, so the
    // negative code is the positive one plus 3: "y" is 1 and "-y" is 4.
    static const std::map<std::string, std::int32_t, std::less<>> axes = {
        {"x", 0}, {"+x", 0}, {"y", 1}, {"+y", 1}, {"z", 2}, {"+z", 2}, {"-x", 3}, {"-y", 4}, {"-z", 5}};
    const std::string lower = lowerAscii(text);
    if (const auto it = axes.find(lower); it != axes.end())
        return it->second;
    // Reached for texts that are no axis name, so "4" means the same as "-y" while "6" is refused.
    if (const auto code = parseInteger(lower, 0, 5))
        return static_cast<std::int32_t>(*code);
    return std::nullopt;
}

} // namespace

// The defaults told here are plain text and not taken from the settings. A change to the column
// guess, the default separators or an option's default has to be repeated here by hand.
std::string usageText()
{
    std::ostringstream text;
    text << "usage: " << ProgramName << " [options] FILE...\n"
         << "Converts scan files (.pts, .xyz, .txt, .e57, .xvc and plug-in formats) into indexed\n"
         << "scan files (.xvs); structured scans also get a range image (.xvc).\n"
         << "\n"
         << "Folders:\n"
         << "  -o, --out DIR          folder for the converted files (default: current folder)\n"
         << "      --temp DIR         folder for temporary files (default: a fresh folder under\n"
         << "                         the system temporary folder)\n"
         << "      --plugins DIR      load import plug-ins (*.xvip) from DIR\n"
         << "\n"
         << "Text files:\n"
         << "      --columns LIST     kinds of the values on a line, comma-separated: x, y, z,\n"
         << "                         i (intensity), r, g, b, nx, ny, nz, c (classification),\n"
         << "                         _ (ignored); x, y and z are required (default: x,y,z,\n"
         << "                         i,r,g,b, x,y,z,r,g,b, x,y,z,i or x,y,z, by the number of\n"
         << "                         values on the file's first data line)\n"
         << "      --separators CHARS characters that separate values (\\t tab, \\s blank;\n"
         << "                         default: blank, tab, comma and semicolon)\n"
         << "      --skip N           leading lines that are not data\n"
         << "      --scale F          factor for the x, y and z values\n"
         << "\n"
         << "Filters and output:\n"
         << "      --min-range M      drop points closer than M to the scanner\n"
         << "      --max-range M      drop points farther than M from the scanner\n"
         << "      --min-intensity P  drop points below P percent intensity\n"
         << "      --max-intensity P  drop points above P percent intensity\n"
         << "      --density N        point density of the indexed scan, per mille (0 to 1000)\n"
         << "      --up-axis AXIS     up axis of the source: x, y, z (default), -x, -y, -z\n"
         << "      --source-crs TEXT  coordinate system of the source points: an authority\n"
         << "                         code such as EPSG:32633, or WKT\n"
         << "      --target-crs TEXT  coordinate system to re-project into (needs --source-crs)\n"
         << "      --no-normals       do not compute voxel normals\n"
         << "      --range-image      write the range image of structured scans (default)\n"
         << "      --no-range-image   reuse the range image already in the output folder\n"
         << "      --no-index         do not write the indexed scan file (.xvs)\n"
         << "\n"
         << "Project:\n"
         << "      --project FILE     assemble the scans that converted into a project file\n"
         << "                         (.xvp); an earlier file is kept as a backup in\n"
         << "                         \"<name> Support\" beside it\n"
         << "      --assets           also describe each scan as an asset of the project\n"
         << "      --no-preview       leave the project's preview image out\n"
         << "\n"
         << "  -h, --help             show this text\n"
         << "  -V, --version          show the version\n";
    return text.str();
}

// The outcome of a fresh ParseResult is Error, and it becomes Convert only on the last step, after
// all checks have passed.
ParseResult parseConvertOptions(const std::vector<std::string>& arguments)
{
    ParseResult result;
    // Both references point into the result, so the values land directly in what is returned.
    ConvertOptions& options = result.options;
    ScanImportData& scan = options.scanSettings;
    // These two record whether the user set a range limit, so that the range defaults are not
    // compared with each other when neither was given.
    bool minRangeGiven = false;
    bool maxRangeGiven = false;

    // Returns a copy of the result, so that a branch can record the problem and leave the parser
    // in one statement.
    const auto fail = [&](std::string message) {
        result.outcome = ParseOutcome::Error;
        result.message = std::move(message);
        return result;
    };

    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // A single "-" and an empty argument are taken as file names, not as options. After "--",
        // names that begin with a dash are too.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.inputFiles.push_back(toWString(argument));
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" is the same as "--name value".
        std::optional<std::string> inlineValue;
        // Only long options are split, and at the first equals sign: "--source-crs=A=B" gives the
        // value "A=B". A short form such as "-o=dir" stays in one piece and ends as an unknown
        // option.
        if (argument.rfind("--", 0) == 0) {
            if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
                // "--out=" gives an empty value, which differs from no value at all: the next
                // argument is not consumed and the option's own check judges the empty text.
                inlineValue = argument.substr(equals + 1);
                // The argument is a copy, so cutting it leaves the caller's list unchanged.
                argument.resize(equals);
            }
        }
        // Moves the loop index when it takes the following argument, so it may be called only once
        // per option. That argument is taken even if it starts with a dash, which makes "--up-axis
        // -z" and negative numbers work.
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        const auto flag = [&]() { return !inlineValue.has_value(); };

        // Ends the walk at once: later arguments are not looked at, but a mistake before this
        // point has already been reported.
        if (argument == "-h" || argument == "--help") {
            result.outcome = ParseOutcome::ShowHelp;
            return result;
        }
        if (argument == "-V" || argument == "--version") {
            result.outcome = ParseOutcome::ShowVersion;
            return result;
        }

        // An inline value is refused, so "--assets=no" cannot pass for the plain switch and turn
        // on what the user meant to turn off.
        if (argument == "--assets" || argument == "--no-preview") {
            if (!flag())
                return fail(argument + " takes no value");
            if (argument == "--assets")
                options.projectAssets = true;
            else
                options.projectPreview = false;
            continue;
        }
        // --range-image and --no-range-image write the same setting, so the last one given counts.
        if (argument == "--no-normals" || argument == "--range-image" || argument == "--no-range-image" ||
            argument == "--no-index") {
            if (!flag())
                return fail(argument + " takes no value");
            if (argument == "--no-normals")
                scan.computeNormals = false;
            else if (argument == "--range-image")
                scan.createRangeImage = true;
            else if (argument == "--no-range-image")
                scan.createRangeImage = false;
            else
                scan.createIndexedScan = false;
            continue;
        }

        // The name is checked before a value is taken, so a misspelt last option is reported as
        // unknown and not as lacking a value. A new name needs an entry here and a branch below:
        // without the branch its value would be consumed and dropped silently.
        static const char* const valueOptions[] = {
            "-o",        "--out",     "--temp",       "--plugins",    "--columns",       "--separators",
            "--skip",    "--scale",   "--min-range",  "--max-range",  "--min-intensity", "--max-intensity",
            "--density", "--up-axis", "--source-crs", "--target-crs", "--project"};
        bool known = false;
        for (const char* name : valueOptions)
            known = known || argument == name;
        if (!known)
            return fail("unknown option " + argument);
        const auto value = takeValue();
        if (!value)
            return fail(argument + " needs a value");

        if (argument == "--project") {
            if (value->empty())
                return fail("--project needs a file name");
            // The project file replaces whatever file has its name: anything but a project
            // name (a scan being converted, its source, a folder) would be lost to it.
            if (!isProjectFileName(*value))
                return fail("--project needs a file name ending in .xvp, not " + *value);
            options.projectFile = toWString(*value);
        } else if (argument == "-o" || argument == "--out" || argument == "--temp" || argument == "--plugins") {
            if (value->empty())
                return fail(argument + " needs a folder");
            // Picks the destination by reference, with the output folder as the case left over for
            // both -o and --out.
            std::wstring& folder = argument == "--temp"      ? options.tempDirectory
                                   : argument == "--plugins" ? options.pluginDirectory
                                                             : options.outputDirectory;
            folder = toWString(*value);
        } else if (argument == "--columns") {
            std::string error;
            if (!parseColumns(*value, scan.textProperties.columns, error))
                return fail(error);
            // Tells makeScanRecord to keep these columns instead of guessing them from each file.
            options.columnsGiven = true;
        } else if (argument == "--separators") {
            std::string error;
            if (!parseSeparators(*value, scan.textProperties.separators, error))
                return fail(error);
            options.separatorsGiven = true;
        } else if (argument == "--skip") {
            // The upper bound is the largest 32-bit value, so the cast below cannot lose digits.
            const auto lines = parseInteger(*value, 0, std::numeric_limits<std::int32_t>::max());
            if (!lines)
                return fail("--skip needs a whole number of lines, 0 or more");
            scan.textProperties.skipLines = static_cast<std::int32_t>(*lines);
            options.skipLinesGiven = true;
        } else if (argument == "--scale") {
            const auto factor = parseFinite(*value);
            // A factor of 0 would put all points on one spot. Negative factors are accepted.
            if (!factor || *factor == 0.0)
                return fail("--scale needs a finite number other than 0");
            scan.textProperties.scale = *factor;
            options.textScaleGiven = true;
        } else if (argument == "--min-range" || argument == "--max-range") {
            const auto distance = parseFinite(*value);
            if (!distance || *distance < 0.0)
                return fail(argument + " needs a finite distance, 0 or more");
            if (argument == "--min-range") {
                scan.minRange = *distance;
                minRangeGiven = true;
            } else {
                scan.maxRange = *distance;
                maxRangeGiven = true;
            }
        } else if (argument == "--min-intensity" || argument == "--max-intensity") {
            const auto percent = parseFinite(*value);
            // The value is stored as a float, and converting a double beyond the float range is
            // undefined, so it is refused here. Values above 100 percent are not.
            if (!percent || *percent < 0.0 || *percent > std::numeric_limits<float>::max())
                return fail(argument + " needs a finite percentage, 0 or more");
            (argument == "--min-intensity" ? scan.minIntensity : scan.maxIntensity) = static_cast<float>(*percent);
        } else if (argument == "--density") {
            const auto perMille = parseInteger(*value, 0, 1000);
            if (!perMille)
                return fail("--density needs a whole number from 0 to 1000 (per mille)");
            scan.density = static_cast<std::int32_t>(*perMille);
        } else if (argument == "--up-axis") {
            const auto axis = parseUpAxis(*value);
            if (!axis)
                return fail("--up-axis needs one of x, y, z, -x, -y, -z");
            scan.upAxis = *axis;
        } else if (argument == "--source-crs" || argument == "--target-crs") {
            // Only emptiness is checked at this stage. Whether the text names a usable system, and
            // whether a target comes with a source, is decided by checkCoordinateSystemOptions.
            if (value->empty())
                return fail(argument + " needs a coordinate system");
            (argument == "--source-crs" ? scan.sourceCoordinateSystem : scan.targetCoordinateSystem) =
                toWString(*value);
        }
    }

    // The preview is on by default, so a false value proves that --no-preview was given. When both
    // switches lack a project, the message names --assets.
    if (options.projectFile.empty() && (options.projectAssets || !options.projectPreview))
        return fail(std::string(options.projectAssets ? "--assets" : "--no-preview") + " needs --project");
    // A limit that was not given takes part with its default, so a lone --min-range is still held
    // against the default maximum. Equal limits pass.
    if ((minRangeGiven || maxRangeGiven) && scan.minRange > scan.maxRange)
        return fail("--min-range is larger than --max-range");
    // No record of what was given is kept for intensity, so this comparison runs in each case,
    // with defaults standing in for absent options.
    if (scan.minIntensity > scan.maxIntensity)
        return fail("--min-intensity is larger than --max-intensity");

    result.outcome = ParseOutcome::Convert;
    return result;
}

} // namespace XvConvert
