#pragma once
// Writers of the saved views: a 3-D view becomes a "ViewState" (camera, limit box, clipping,
// regions, scan locations, annotations, background), a 2.5-D view a "ViewState25D". The
// engine-state save appends the element for each saved view and calls the writer; the
// writers only read the view (clip nodes are written through temporary copies).

#include "platform/engine/ViewState.h"

#include <string>

class CxvpViewState;
class CxvpViewState25D;

namespace Velmora::Oravex::Data {

// `unassignedLayerId` is the region manager's id of the unassigned region layer; a record of
// that layer goes to "DefaultRegionStatus" instead of "Regions".
void writeViewState3D(const Engine::ViewState3D& view, CxvpViewState* element, const std::wstring& unassignedLayerId);
void writeViewState25D(const Engine::ViewState25D& view, CxvpViewState25D* element);

} // namespace Velmora::Oravex::Data
