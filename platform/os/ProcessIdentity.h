#pragma once
// Who and what runs this process, as a project's save history records it: the executable's
// path and the name of the user the process runs as. Plain queries, safe from any thread;
// nothing is cached and no environment variable is read.

#include <string>

namespace Velmora::Oravex::Foundation {

// The running executable's path (from /proc/self/exe); empty when it cannot be read.
std::wstring getModulePath();
// The login name of the effective user (from the password database); empty when it cannot be
// read.
std::wstring getProcessUserName();

} // namespace Velmora::Oravex::Foundation
