#pragma once
// Opening a file named by a user or a file's contents for reading. The open never blocks: a
// FIFO, device or socket in place of a scan would otherwise stall the conversion (an open of a
// FIFO waits for a writer, a read of one waits for data) beyond the reach of a cancel. Only
// regular files are handed back; the stream is blocking again for ordinary reads.

#include <cstdio>
#include <string>

namespace Velmora::Oravex::Foundation {

// A read-only stream on a regular file, or null with the reason ("... is not a regular file",
// or the system's error text) in `problem`. The caller closes the stream with fclose.
std::FILE* openRegularFileForReading(const std::string& utf8Path, std::string& problem);

// True when the path names a regular file that can be opened for reading; otherwise false
// with the reason. For readers that open the file themselves afterwards.
bool checkRegularInputFile(const std::string& utf8Path, std::string& problem);

} // namespace Velmora::Oravex::Foundation
