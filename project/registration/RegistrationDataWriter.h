#pragma once
// Fills the registration section of the project document from a repository: one filling
// operation per record kind, each given a record and an element its caller already created
// and appended. XVDataRepositoryImpl::writeRegistrationData runs the whole pass once per save.

#include "project/registration/XVLaserGroup.h"
#include "project/registration/XVMap.h"
#include "project/registration/XVPublishInfo.h"
#include "platform/data/XVShot.h"
#include "project/registration/XVVirtualScan.h"

#include <cstddef>
#include <memory>

class CxvpElevationMap;
class CxvpGroupInfo;
class CxvpPublishInfoTarget;
class CxvpShotInfo;
class CxvpVirtualScanLocations;

namespace Velmora::Oravex::Data {

// Each does nothing for a null element (or an empty shot handle).
void writeShotInfo(const std::shared_ptr<XVShot>& shot, CxvpShotInfo* element);
// Writes the group and, depth first, its child groups down to `nesting` levels in all (the
// group itself counts 1); deeper groups are left out, which bounds the recursion, and so is
// a child that is already one of its own ancestors (a tree linked into a cycle).
void writeGroupInfo(const XVLaserGroup& group, CxvpGroupInfo* element, std::size_t nesting);
void writeMap(const XVMap& map, CxvpElevationMap* element);
void writeVirtualScan(const XVVirtualScan& virtualScan, CxvpVirtualScanLocations* element);
void writePublishInfo(const XVPublishInfo& info, CxvpPublishInfoTarget* element);

} // namespace Velmora::Oravex::Data
