#pragma once
// Scan names taken from file contents (E57 scan headers, plug-in scan headers) become the stems
// of output and temporary files ("<name>.xvs", "<name>.xvc", "<name>_inter7_00.temp05"). These
// helpers turn such a name into one that names a single file inside a folder, and pick a free
// variant when a name is already in use. Pure functions; safe on any thread.

#include <functional>
#include <string>

namespace Velmora::Oravex::ImportExport {

// True when name can be used as a file stem as it is: not empty, not "." or "..", and free of
// path separators ('/' and '\\'), NUL and other control characters.
bool isPathSafeScanName(const std::wstring& name);

// name with every path separator, NUL and control character replaced by '_'. The empty string
// when nothing usable is left: an empty name, ".", or "..". Applying it twice changes nothing.
std::wstring makePathSafeScanName(const std::wstring& name);

// Like makePathSafeScanName, but a refused name becomes fallback (itself made path-safe), and
// "scan" when that is refused too; the result is never empty.
std::wstring makePathSafeScanName(const std::wstring& name, const std::wstring& fallback);

// name itself when isTaken(name) is false; otherwise the first of name + "_001", "_002", ...
// that is free. Gives up after 999,999 tries and returns the last candidate.
std::wstring makeUniqueScanName(const std::wstring& name, const std::function<bool(const std::wstring&)>& isTaken);

} // namespace Velmora::Oravex::ImportExport
