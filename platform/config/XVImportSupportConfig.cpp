/*
 * Holds the two reader switches in process-wide atomics that both start as true. Each load or
 * store is atomic by itself, but reading both switches is not one step.
 */
#include "platform/config/XVImportSupportConfig.h"

#include <atomic>

namespace Velmora::Oravex::Foundation {

namespace {
std::atomic<bool> gE57Native{true};
std::atomic<bool> gLasNative{true};
} // namespace

bool XVImportSupportConfig::isE57NativeSupportEnabled() { return gE57Native.load(); }
bool XVImportSupportConfig::isLasNativeSupportEnabled() { return gLasNative.load(); }
void XVImportSupportConfig::setE57NativeSupportEnabled(bool enabled) { gE57Native.store(enabled); }
void XVImportSupportConfig::setLasNativeSupportEnabled(bool enabled) { gLasNative.store(enabled); }

} // namespace Velmora::Oravex::Foundation
