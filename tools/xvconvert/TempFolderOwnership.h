#pragma once
// Ownership marks on xvconvert's own temporary folders. A run marks the folder it makes with
// its process id and start time, so that a later run can tell a folder left by a killed run
// (owner gone) from one in use and remove it. Only marked folders are touched, and in them
// only regular files and the empty folders they leave; links are never followed.

#include <string>
#include <sys/types.h>

namespace XvConvert {

// Name of the mark file inside an owned temporary folder.
inline constexpr const char* OwnerMarkName = ".xvconvert-owner";

struct ProcessIdentity {
    pid_t pid = 0;
    unsigned long long startTicks = 0; // start time since boot, in clock ticks (pid reuse)
};

// A running process by id (this one: getpid()); false when it does not exist or cannot be
// told apart from a later process with the same id.
bool readProcessIdentity(pid_t pid, ProcessIdentity& identity);

// Writes the mark (exclusively created, mode 0600) into a folder this run just made.
bool markTempFolderAsOwned(const std::string& folder, const ProcessIdentity& owner, std::string& problem);

// Removes the marked folders directly under `parent` whose owner process is gone. Only a
// parent and folders owned by this user are looked at, and nothing at all when this process
// cannot read process identities. Returns the number of folders removed.
int removeAbandonedTempFolders(const std::string& parent);

} // namespace XvConvert
