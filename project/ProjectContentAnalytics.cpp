/*
 * Tallies a project's annotations and attached projects and hands the figures to the analytics
 * sink as text properties of a single event. One pass over the measurements sorts them by kind and
 * looks inside distances and single points for cylinder endpoints, while markups and attached
 * projects are counted by container size. A helper condenses the attached projects' file types
 * into one string, which is added only when it is not empty.
 */
#include "project/ProjectContentAnalytics.h"

#include "project/XVProjectData.h"

#include "platform/analytics/XVAnalytics.h"
#include "platform/filesystem/XVFileSystem.h"

#include <cstdint>
#include <map>

namespace Velmora::Oravex::Data {

using Foundation::XVString;

// A null endpoint casts to null and so counts as not a cylinder; callers need no check of their
// own.
bool isCylinderEndpoint(std::shared_ptr<Engine::XVEndpoint> endpoint)
{
    return dynamic_cast<const Engine::XVCylinderEndpoint*>(endpoint.get()) != nullptr;
}

// Null entries are skipped, and a file without an extension is counted under the empty key.
// Extensions .XVP, .xvp and .e57 give "e57:1,xvp:2".
std::wstring attachedProjectExtensionCounts(const std::vector<std::shared_ptr<Engine::XVAttachedProject>>& projects)
{
    // std::wstring orders by code unit, which is the order the text asks for.
    std::map<std::wstring, std::uint64_t> counts;
    for (const auto& project : projects) {
        if (!project)
            continue;
        std::wstring extension = Foundation::XVFileSystem::lowercaseExtension(project->getFilePath()).getWString();
        if (!extension.empty() && extension.front() == L'.')
            extension.erase(0, 1);
        ++counts[extension];
    }
    std::wstring text;
    for (const auto& [extension, count] : counts) {
        if (!text.empty())
            text += L",";
        text += extension + L":" + std::to_wstring(count);
    }
    return text;
}

void sendProjectContentAnalytics(XVProjectData& data)
{
    std::uint64_t distances = 0, distanceCylinders = 0, orthoGlobal = 0, orthoLocal = 0;
    std::uint64_t angles = 0, notes = 0, singleCylinders = 0;
    for (const auto& measurement : data.measurements) {
        if (!measurement)
            continue;
        switch (measurement->getKind()) {
            case Engine::kMeasurementDistance: {
                // Counted before the cast, so a distance whose object is of another type still
                // enters the total and only lacks the details below.
                ++distances;
                const auto* distance = dynamic_cast<const Engine::ktDistanceMeasurement*>(measurement.get());
                if (distance == nullptr)
                    break;
                // A distance with cylinders at both ends adds one, not two.
                if (isCylinderEndpoint(distance->first) || isCylinderEndpoint(distance->second))
                    ++distanceCylinders;
                // A distance without a snap frame, or with a frame of another type, counts as
                // neither global nor local.
                const Engine::SnapFrame* frame = distance->snapFrame.get();
                if (dynamic_cast<const Engine::SnapFrameGlobal*>(frame) != nullptr)
                    ++orthoGlobal;
                else if (dynamic_cast<const Engine::SnapFrameFixed*>(frame) != nullptr)
                    ++orthoLocal;
                break;
            }
            case Engine::kMeasurementAngle:
                ++angles;
                break;
            case Engine::kMeasurementNote:
                ++notes;
                break;
            // Single points have no total of their own: only those on a cylinder are counted.
            case Engine::kMeasurementSinglePoint: {
                const auto* single = dynamic_cast<const Engine::SinglePointMeasurement*>(measurement.get());
                if (single != nullptr && isCylinderEndpoint(single->endpoint))
                    ++singleCylinders;
                break;
            }
            default:
                break;
        }
    }

    Foundation::XVAnalyticsProperties properties;
    const auto put = [&](const char* key, std::uint64_t value) {
        properties[XVString(key)] = XVString(std::to_wstring(value));
    };
    put("annoDistanceCount", distances);
    put("annoDistanceCylinderCount", distanceCylinders);
    put("annoDistanceOrthoGlobalCount", orthoGlobal);
    put("annoDistanceOrthoLocalCount", orthoLocal);
    put("annoAngleCount", angles);
    put("annoNoteCount", notes);
    put("annoSingleCylinderCount", singleCylinders);
    put("annoMarkupCount", data.markups.size());
    put("attachedProjectCount", data.attachedProjects.size());
    const std::wstring extensions = attachedProjectExtensionCounts(data.attachedProjects);
    if (!extensions.empty())
        properties[XVString("attachedProjectExtCount")] = XVString(extensions);

    Foundation::getAnalyticsInstance()->waypoint(XVString("annotationStats"), XVString("waypoint"), XVString(""),
                                                 properties, {});
}

} // namespace Velmora::Oravex::Data
