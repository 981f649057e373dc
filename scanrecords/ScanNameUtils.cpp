/*
 * Turns arbitrary names into single-file stems by replacing bad characters one for one, then
 * refusing a result that is empty or a dot name. The form with a fallback runs the plain form on
 * the name, then on the fallback, and ends with a fixed word. Picking a free variant is a separate
 * step that cleans nothing, so a caller needing both makes the name safe first.
 */
#include "scanrecords/ScanNameUtils.h"

#include <cwchar>

namespace Velmora::Oravex::ImportExport {

namespace {

bool isUnsafeCharacter(wchar_t c)
{
    // C0 controls, DEL and C1 controls: none belongs in a file name shown to a user.
    return c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

bool isRefusedName(const std::wstring& name) { return name.empty() || name == L"." || name == L".."; }

} // namespace

bool isPathSafeScanName(const std::wstring& name)
{
    if (isRefusedName(name))
        return false;
    for (const wchar_t c : name)
        if (isUnsafeCharacter(c))
            return false;
    return true;
}

std::wstring makePathSafeScanName(const std::wstring& name)
{
    std::wstring safe = name;
    for (wchar_t& c : safe)
        if (isUnsafeCharacter(c))
            c = L'_';
    // Only whole dot names are refused: "../x" has become ".._x" by now and passes.
    if (isRefusedName(safe))
        return std::wstring();
    return safe;
}

std::wstring makePathSafeScanName(const std::wstring& name, const std::wstring& fallback)
{
    std::wstring safe = makePathSafeScanName(name);
    if (safe.empty())
        safe = makePathSafeScanName(fallback);
    if (safe.empty())
        safe = L"scan";
    return safe;
}

std::wstring makeUniqueScanName(const std::wstring& name, const std::function<bool(const std::wstring&)>& isTaken)
{
    // An empty predicate means nothing is taken; calling it would throw.
    if (!isTaken || !isTaken(name))
        return name;
    std::wstring candidate;
    for (unsigned number = 1; number <= 999999; ++number) {
        wchar_t suffix[16];
        // Pads to three digits but grows when needed: 7 gives "_007", 1000 gives "_1000". The
        // longest, "_999999", fits the buffer with its terminator.
        std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L"_%03u", number);
        candidate = name + suffix;
        if (!isTaken(candidate))
            return candidate;
    }
    return candidate;
}

} // namespace Velmora::Oravex::ImportExport
