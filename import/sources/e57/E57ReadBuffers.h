#pragma once
// The block buffers of the E57 point sources (decoded fields, worked-out records) outlive a
// closed source: one set stays with the process for the next open, usually the next scan of
// the same file. A conversion run gives it back when it ends.

namespace Velmora::Oravex::ImportExport {

// Frees the kept set; sources open at the time keep their own buffers.
void releaseRetainedE57ReadBuffers();

} // namespace Velmora::Oravex::ImportExport
