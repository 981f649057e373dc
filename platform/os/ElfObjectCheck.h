#pragma once
// Checks, before the dynamic loader maps a file, that it is a complete ELF shared object for
// this machine. The loader maps segments straight from the file, so a truncated or foreign
// object would fault inside dlopen (SIGBUS on pages past the end) instead of being refused.
// Stateless; safe from any thread.

#include <string>

namespace Velmora::Oravex::Foundation {

// True when the path names a regular file holding an ELF shared object of this process's
// class, byte order and machine, whose program-header table and every loadable segment lie
// inside the file. Otherwise false with the reason in words. Never blocks on a FIFO or device.
bool checkLoadableSharedObject(const std::string& pathUtf8, std::string& problem);

} // namespace Velmora::Oravex::Foundation
