/*
 * Forwards a public call to the private reader state.
 */
#include "import/sources/e57/E57ReadBuffers.h"

#include "import/sources/e57/E57Impl.h"

namespace Velmora::Oravex::ImportExport {

// The target is static, so no source object is needed.
void releaseRetainedE57ReadBuffers() { detail::E57Impl::releaseRetainedBuffers(); }

} // namespace Velmora::Oravex::ImportExport
