#pragma once
// A shared object loaded by absolute path (dlopen with RTLD_NOW | RTLD_LOCAL). Relative paths
// are refused so that nothing is ever picked up through the library search path or the
// current directory. Closing happens in the destructor; the object is move-only.

#include <string>

namespace Velmora::Oravex::Foundation {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    ~DynamicLibrary();

    // False (with lastError) when the path is not absolute, the file is not a complete shared
    // object for this machine, or the loader refuses it.
    bool open(const std::string& absolutePathUtf8);
    void close();
    bool isOpen() const noexcept { return mHandle != nullptr; }
    // Null when the symbol is missing.
    void* symbol(const char* name) const;
    const std::string& lastError() const noexcept { return mError; }

private:
    void* mHandle = nullptr;
    std::string mError;
};

} // namespace Velmora::Oravex::Foundation
