#pragma once
// Loader of the optional external geometry library. The library is looked up only at an
// absolute path that the host sets; with no path set (the default), or when the file or an
// entry point is missing, every lookup answers null and the operations that need the library
// yield nothing (creation) or do nothing (deletion). The loaded module stays loaded.

#include <string>

class DnGeEntity3d;
class DnGeImpEntity3d;

// Sets the absolute path of the external library; a relative or empty path disables it.
// Returns whether the path was accepted. Changing the path takes effect on the next load
// attempt; a module that is already loaded stays in use.
bool setExternalGeomLibraryPath(const char* absolutePath);
std::string externalGeomLibraryPath();

// Address of the named entry point (the platform's symbol name), or null.
void* getExternalGeomProc(const char* name);

// The library's four entry points, each looked up once and cached; a failed lookup is retried
// on the next call.
void* createExternalCurve(const DnGeEntity3d& curve);
void* createExternalSurface(const DnGeImpEntity3d& surface);
void deleteExternalCurve(void* handle);
void deleteExternalSurface(void* handle);

// Symbol names under which the library exports its entry points.
inline constexpr const char* kDnGeCreateExternalCurveSymbol = "_Z23DnGeCreateExternalCurveRK12DnGeEntity3dPv";
inline constexpr const char* kDnGeCreateExternalSurfaceSymbol = "_Z25DnGeCreateExternalSurfaceRK15DnGeImpEntity3d";
inline constexpr const char* kDnGeDeleteExternalCurveSymbol = "_Z23DnGeDeleteExternalCurvePv";
inline constexpr const char* kDnGeDeleteExternalSurfaceSymbol = "_Z25DnGeDeleteExternalSurfacePv";
