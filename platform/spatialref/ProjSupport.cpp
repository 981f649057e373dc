/*
 * Screens the text of a coordinate system before PROJ builds an object from it. createCrs runs
 * checkDefinition first and goes on only with authority codes and WKT, each through its own PROJ
 * call. Context sets up the silent, offline library state these calls work in. Text that hints at
 * files, grids or PROJ strings gets its own refusal code, apart from text that is simply not
 * recognised.
 */
#include "platform/spatialref/ProjSupport.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/spatialref/XVSpatialReference.h"

namespace Velmora::Oravex::Foundation::ProjSupport {

namespace {

void discardLog(void*, int, const char*) {}

std::string trimmed(const std::string& text)
{
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    // The backward search stops at begin, so text of spaces only yields an empty string.
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
    return std::string(begin, end);
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "AUTH:CODE": an authority name, one colon, a code; nothing else.
bool isAuthorityCode(const std::string& text)
{
    // "EPSG:32633" splits at index 4; ":32633" and "EPSG:" are refused for an empty half, and a
    // second colon fails the character test below.
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '_')
            return false;
    }
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '_' && c != '.')
            return false;
    }
    return true;
}

// Keywords through which a definition can make PROJ open a file or a grid.
bool namesFileOrGrid(const std::string& upperText)
{
    static constexpr std::string_view kTokens[] = {
        "PARAMETERFILE", "EXTENSION", "GRIDS", "GRIDSHIFT", "INIT=", "+PROJ", "PROJ=", "FILE:",
    };
    // Matches anywhere in the text, quoted names included, and expects upper case:
    // "+init=epsg:4326" is caught by INIT= once converted.
    for (std::string_view token : kTokens)
        if (upperText.find(token) != std::string::npos)
            return true;
    return false;
}

} // namespace

Context::Context() : mContext(proj_context_create())
{
    // Creation can fail; get() then returns null, and createCrs answers that with
    // SpatialRefUnavailable.
    if (!mContext)
        return;
    // The library writes nothing to the console and fetches nothing from the network.
    proj_log_level(mContext, PJ_LOG_NONE);
    proj_log_func(mContext, nullptr, &discardLog);
    proj_context_set_enable_network(mContext, 0);
}

Context::~Context()
{
    if (mContext)
        proj_context_destroy(mContext);
}

XVCode checkDefinition(PJ_CONTEXT* context, const std::string& rawText)
{
    // PROJ gets a C string that ends at the first zero character, so the part it parses would
    // differ from the text checked here.
    if (rawText.find('\0') != std::string::npos)
        return SpatialRefUnknownSystem;
    const std::string text = trimmed(rawText);
    if (text.empty())
        return SpatialRefEmptyName;
    if (isAuthorityCode(text))
        return StatusSuccess;
    const std::string upperText = upper(text);
    if (context && proj_context_guess_wkt_dialect(context, text.c_str()) != PJ_GUESSED_NOT_WKT)
        return namesFileOrGrid(upperText) ? SpatialRefFileReferenceRefused : StatusSuccess;
    // PROJ strings, URLs, paths: anything else could make PROJ read outside data.
    if (namesFileOrGrid(upperText) || text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
        text.find('@') != std::string::npos)
        return SpatialRefFileReferenceRefused;
    return SpatialRefUnknownSystem;
}

XVCode createCrs(PJ_CONTEXT* context, const std::string& rawText, Object& crs)
{
    // Emptied first, so crs holds nothing after any failure.
    crs.reset();
    if (!context)
        return SpatialRefUnavailable;
    const XVCode check = checkDefinition(context, rawText);
    if (check != StatusSuccess)
        return check;
    const std::string text = trimmed(rawText);
    Object created;
    if (isAuthorityCode(text)) {
        created.reset(proj_create(context, text.c_str()));
    } else {
        // Both lists belong to this function once filled; their contents are dropped because only
        // the result code is reported.
        PROJ_STRING_LIST warnings = nullptr;
        PROJ_STRING_LIST errors = nullptr;
        created.reset(proj_create_from_wkt(context, text.c_str(), nullptr, &warnings, &errors));
        proj_string_list_destroy(warnings);
        proj_string_list_destroy(errors);
    }
    // A well-formed authority code can also name something else, such as an ellipsoid, which
    // cannot serve as a coordinate system.
    if (!created || !proj_is_crs(created.get()))
        return SpatialRefUnknownSystem;
    crs = std::move(created);
    return StatusSuccess;
}

} // namespace Velmora::Oravex::Foundation::ProjSupport
