/*
 * Owns one loader handle: open replaces whatever was held after vetting the path and the file,
 * symbol looks names up in it, and close or destruction gives it back. A failed open leaves the
 * object closed with the reason in mError.
 */
#include "platform/os/DynamicLibrary.h"

#include <dlfcn.h>

#include "platform/os/ElfObjectCheck.h"

#include <utility>

namespace Velmora::Oravex::Foundation {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : mHandle(std::exchange(other.mHandle, nullptr)), mError(std::move(other.mError))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        // Drops the held library first; without this its handle would be overwritten and never
        // closed.
        close();
        mHandle = std::exchange(other.mHandle, nullptr);
        mError = std::move(other.mError);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() { close(); }

bool DynamicLibrary::open(const std::string& absolutePathUtf8)
{
    close();
    if (absolutePathUtf8.empty() || absolutePathUtf8.front() != '/') {
        mError = "not an absolute path: " + absolutePathUtf8;
        return false;
    }
    // The loader maps the file as it is; a damaged object must be refused before it gets there.
    if (!checkLoadableSharedObject(absolutePathUtf8, mError))
        return false;
    mHandle = ::dlopen(absolutePathUtf8.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        const char* err = ::dlerror();
        mError = err != nullptr ? err : "cannot load library";
        return false;
    }
    mError.clear();
    return true;
}

void DynamicLibrary::close()
{
    if (mHandle != nullptr) {
        ::dlclose(mHandle);
        // Makes a second close, such as the destructor's after an explicit one, do nothing.
        mHandle = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const
{
    if (mHandle == nullptr || name == nullptr)
        return nullptr;
    ::dlerror();
    // The address is usable only while the library stays loaded.
    return ::dlsym(mHandle, name);
}

} // namespace Velmora::Oravex::Foundation
