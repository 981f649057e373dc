#include "import/processing/TempFilePointCloudProcessor.h"

namespace Velmora::Oravex::ImportExport {

template class TempFilePointCloudProcessor<BasicOctreeImportPoint>;
template class TempFilePointCloudProcessor<ExtendedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
