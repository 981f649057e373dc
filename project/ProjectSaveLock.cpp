/*
 * Holds one mutex as a function-local static, whose first construction is thread-safe.
 */
#include "project/ProjectSaveLock.h"

namespace Velmora::Oravex::Data {

Foundation::XVMutex& getProjectSaveLock()
{
    static Foundation::XVMutex lock;
    return lock;
}

} // namespace Velmora::Oravex::Data
