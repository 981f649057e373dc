#pragma once
// The project-content figures a save reports to the usage-analytics sink: measurements by
// kind, markups, attached projects and the attached projects' file types, sent as one
// "annotationStats" waypoint event. The registration repository calls it after every save,
// on the caller's thread; it only reads the project data.

#include "platform/engine/EngineAnnotations.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Oravex::Data {

class XVProjectData;

void sendProjectContentAnalytics(XVProjectData& data);
bool isCylinderEndpoint(std::shared_ptr<Engine::XVEndpoint> endpoint);
// "ext:count" per lower-case extension (without its dot) of the file paths, in ascending
// order of the extensions, joined by ","; empty for no paths.
std::wstring attachedProjectExtensionCounts(const std::vector<std::shared_ptr<Engine::XVAttachedProject>>& projects);

} // namespace Velmora::Oravex::Data
