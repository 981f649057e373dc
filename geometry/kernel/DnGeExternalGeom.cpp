/*
 * Resolves the entry points of an optional shared library on demand and forwards the creation and
 * deletion of curves and surfaces to them. A call goes through cachedProc, which turns to
 * getExternalGeomProc while its cached address is null; that function opens the library on first
 * use. The mutex guards the path and the module pointer, while the addresses are atomics, so that
 * calls after a successful lookup take no lock.
 */
#include "geometry/kernel/DnGeExternalGeom.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os/DynamicLibrary.h"

namespace {

std::mutex gLoaderMutex;
std::string gLibraryPath; // empty: no external library
// Never closed: curves made by the library may outlive any owner of this module.
Velmora::Oravex::Foundation::DynamicLibrary* gModule = nullptr;

using CreateCurveFn = void* (*)(const DnGeEntity3d&, void*);
using CreateSurfaceFn = void* (*)(const DnGeImpEntity3d&);
using DeleteFn = void (*)(void*);

std::atomic<void*> gCreateCurve{nullptr};
std::atomic<void*> gCreateSurface{nullptr};
std::atomic<void*> gDeleteCurve{nullptr};
std::atomic<void*> gDeleteSurface{nullptr};

// Two threads may both find the cache empty and look the name up; they store the same address,
// since the module is not replaced once loaded.
void* cachedProc(std::atomic<void*>& cache, const char* name)
{
    void* proc = cache.load();
    if (proc == nullptr) {
        proc = getExternalGeomProc(name);
        if (proc != nullptr)
            cache.store(proc);
    }
    return proc;
}

} // namespace

bool setExternalGeomLibraryPath(const char* absolutePath)
{
    std::lock_guard<std::mutex> lock(gLoaderMutex);
    // Only an absolute path: a bare name would be searched for along the loader's paths.
    if (absolutePath == nullptr || absolutePath[0] != '/') {
        gLibraryPath.clear();
        // An empty string is accepted as the way to switch the library off; null and relative
        // paths clear the stored path too but answer false.
        return absolutePath != nullptr && absolutePath[0] == '\0';
    }
    gLibraryPath = absolutePath;
    return true;
}

std::string externalGeomLibraryPath()
{
    std::lock_guard<std::mutex> lock(gLoaderMutex);
    return gLibraryPath;
}

void* getExternalGeomProc(const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(gLoaderMutex);
    if (gModule == nullptr) {
        if (gLibraryPath.empty())
            return nullptr;
        auto module = std::make_unique<Velmora::Oravex::Foundation::DynamicLibrary>();
        // When opening fails, the unique_ptr destroys the object and gModule stays null, so the
        // next call tries again.
        if (!module->open(gLibraryPath))
            return nullptr;
        gModule = module.release();
    }
    return gModule->symbol(name);
}

void* createExternalCurve(const DnGeEntity3d& curve)
{
    // The cast is unchecked: the function type must match the parameters encoded in the symbol
    // name.
    auto fn = reinterpret_cast<CreateCurveFn>(cachedProc(gCreateCurve, kDnGeCreateExternalCurveSymbol));
    return fn != nullptr ? fn(curve, nullptr) : nullptr;
}

void* createExternalSurface(const DnGeImpEntity3d& surface)
{
    auto fn = reinterpret_cast<CreateSurfaceFn>(cachedProc(gCreateSurface, kDnGeCreateExternalSurfaceSymbol));
    return fn != nullptr ? fn(surface) : nullptr;
}

void deleteExternalCurve(void* handle)
{
    // Returning before the lookup means that a null handle does not cause the library to be
    // loaded.
    if (handle == nullptr)
        return;
    auto fn = reinterpret_cast<DeleteFn>(cachedProc(gDeleteCurve, kDnGeDeleteExternalCurveSymbol));
    if (fn != nullptr)
        fn(handle);
}

void deleteExternalSurface(void* handle)
{
    if (handle == nullptr)
        return;
    auto fn = reinterpret_cast<DeleteFn>(cachedProc(gDeleteSurface, kDnGeDeleteExternalSurfaceSymbol));
    if (fn != nullptr)
        fn(handle);
}
