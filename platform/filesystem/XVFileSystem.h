#pragma once
// File and path operations on XVString paths. Every operation reports failure through its
// result and never throws. Paths are handed to the operating system as the UTF-8 form of
// the text; the separator is "/".
//
// The pure path operations work on the text alone:
//   combine("a", "b") = "a/b" (exactly one separator between the parts)
//   parentPath("/d/name.ext") = "/d", filename(...) = "name.ext", basename(...) = "name",
//   extension(...) = ".ext" (as written), lowercaseExtension(...) = ".ext" in lower case.
// A name that starts with its only dot (".hidden") has no extension.

#include "platform/foundation/XVBuffer.h"
#include "platform/foundation/XVString.h"

#include <cstdint>

namespace Velmora::Oravex::Foundation {

class XVFileSystem {
public:
    XVFileSystem() = delete;

    static bool exists(const XVString& path);
    static bool isFile(const XVString& path); // a regular file (links are followed)
    // A regular file that is itself no link: what a writer packs of its own folder.
    static bool isPlainFile(const XVString& path);
    static bool isDirectory(const XVString& path);
    // True when this process may create entries in the folder (its permissions, not its room).
    static bool isWritableFolder(const XVString& folder);
    // True for a folder without entries, a file of 0 bytes, or a path that does not exist.
    static bool isEmpty(const XVString& path);
    // Bytes of a regular file; -1 when the path is missing or not a regular file.
    static std::int64_t fileSize(const XVString& path);
    // Sum of the sizes of the regular files below the folder (links are not followed).
    static bool getFolderSize(const XVString& path, std::uint64_t& bytes);
    // The entries of a folder as full paths, sorted by name; with `recursive` also the
    // entries of its sub-folders. Empty when the folder cannot be read.
    static XVBuffer<XVString> list(const XVString& folder, bool recursive);

    // Deletes a file or an empty folder.
    static bool remove(const XVString& path);
    // Deletes the entry only when it is a regular file (a link, folder or FIFO stays): the
    // clean-up of files a run made must never take a user's folder of the same name.
    static bool removeRegularFile(const XVString& path);
    // Deletes a file, or a folder with everything in it; links are removed, not followed.
    static bool removeAll(const XVString& path);
    // Moves `from` to `to`, replacing an existing file at `to`. Across file systems the data
    // is copied beside the target and renamed into place, then the source is removed, so
    // `to` is never seen half-written.
    static bool rename(const XVString& from, const XVString& to);
    static bool copyFile(const XVString& from, const XVString& to, bool overwrite);

    // True when the folder exists afterwards; `recursive` creates missing parents too.
    static bool createDirectory(const XVString& path, bool recursive);
    // Creates a new sub-folder of `parent` with a random name that no existing entry uses
    // (an exclusive create, retried on collision), readable only by its owner (mode 0700).
    static bool createUniqueSubdir(const XVString& parent, XVString& created);
    // A unique folder (as createUniqueSubdir) under the system's temporary folder and the
    // given sub-path ("\" in the sub-path counts as a separator). Sub-path folders are made
    // private to the user; when one exists that is not, or the sub-path climbs out with
    // "..", the unique folder is made in the temporary folder itself.
    static bool createTempDirectory(XVString& created, const XVString& subPath);
    // Creates a new empty regular file "<folder>/<stem>-<random><extension>" that no other
    // process can have taken (an exclusive create, retried on collision); mode 0666 less the
    // process umask, as an ordinary output file. For intermediate files that are renamed
    // into their final name when complete.
    static bool createUniqueFile(const XVString& folder, const XVString& stem, const XVString& extension,
                                 XVString& created);
    static XVString getTempDirectory();

    static bool equivalent(const XVString& a, const XVString& b);

    static XVString combine(const XVString& a, const XVString& b);
    static XVString parentPath(const XVString& path);
    static XVString filename(const XVString& path);
    static XVString basename(const XVString& path);
    static XVString extension(const XVString& path);
    static XVString lowercaseExtension(const XVString& path);
    // Replaces the extension of the last component (or appends one when it has none);
    // `ext` is given with its dot, a missing dot is added, an empty one removes the extension.
    static XVString replaceExtension(const XVString& path, const XVString& ext);
    static XVString pathSeparator();
};

} // namespace Velmora::Oravex::Foundation
