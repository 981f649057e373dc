/*
 * Gives the abstract task base its out-of-line virtual destructor.
 */
#include "scanrecords/XVImportTask.h"

namespace Velmora::Oravex::ImportExport {

XVImportTask::~XVImportTask() = default;

} // namespace Velmora::Oravex::ImportExport
