#include "geometry/kernel/DnGeArray.h"

#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeVector3d.h"

// The element types the library uses, compiled once here.
template class DnGeArray<int>;
template class DnGeArray<double>;
template class DnGeArray<void*>;
template class DnGeArray<DnGePoint3d>;
template class DnGeArray<DnGeVector3d>;
