/*
 * Writes the target side of the registration section: automatic matching results, monuments and
 * observations. The monument and observation writers first copy the repository's records and then
 * build elements from the copies. An observation becomes a checkerboard, sphere or plain element
 * by its kind together with its real class; the two extracted forms share
 * writeExtractedObservation, which reuses writeObservation for the common fields.
 */
#include "project/registration/RegistrationTargetWriter.h"

#include "project/XVProjectData.h"
#include "project/schema/CxvpRegistrationElements.h"

#include <memory>
#include <vector>

namespace Velmora::Oravex::Data {

bool writeAutoRegInfo(const XVAutoRegInfo& info, CxvpAutoRegInfo* element)
{
    if (element == nullptr)
        return false;
    element->phase = info.phase;
    CxvpMatchingResultsMap* map = element->createMatchingResultsMap();
    // Each entry gives one result element: the key names the two sides of the pair, and the value
    // fills the scan below it. With no entries the results map element is still there, but empty.
    for (const auto& [key, result] : info.pairMatches) {
        CxvpPairMatchResult* written = map->addPairMatchResult();
        CxvpIdPair* pair = written->createIdPair();
        pair->leftId = key.leftId;
        pair->rightId = key.rightId;
        CxvpMatchingScan* scan = written->adoptIntoSlot(written->matchingScan, new CxvpMatchingScan());
        scan->status = result.status;
        scan->weight = result.weight;
        writeTransform(result.transform, scan->adoptIntoSlot(scan->transform, new CxvpTransform()));
        CxvpMatchingMetrics* metrics = scan->adoptIntoSlot(scan->metrics, new CxvpMatchingMetrics());
        metrics->match = result.matchCount;
        metrics->noMatch = result.noMatchCount;
        metrics->overlap = result.overlap;
        metrics->balance = result.balance;
        metrics->quality = result.quality;
        // These pairs sit inside the scan element and are separate from the key's pair written
        // above; both use the same element type, so their place tells them apart.
        for (const PairMatchKey& matched : result.matchedPairs) {
            CxvpIdPair* matchedElement = scan->addIdPair();
            matchedElement->leftId = matched.leftId;
            matchedElement->rightId = matched.rightId;
        }
    }
    return true;
}

void writeObservation(const Observation& observation, CxvpObservationTarget* element)
{
    if (element == nullptr)
        return;
    element->monumentId = observation.monumentId.getWString();
    element->shotId = observation.shotId.getWString();
    element->enabled = observation.enabled != 0;
    CxvpTranslation* position = element->createTranslation();
    position->x = observation.position[0];
    position->y = observation.position[1];
    position->z = observation.position[2];
}

void writeExtractedObservation(const Observation& observation, CxvpExtractedTarget* element)
{
    if (element == nullptr)
        return;
    writeObservation(observation, element->adoptIntoSlot(element->observation, new CxvpObservationTarget()));
    // Just the upper-left 3 by 3 block of the pose is written. The fourth column is left out: the
    // position written above comes from observation.position, not from the pose.
    CxvpRotation* rotation = element->adoptIntoSlot(element->rotation, new CxvpRotation());
    const auto& p = observation.pose;
    rotation->xx = p[0][0];
    rotation->xy = p[0][1];
    rotation->xz = p[0][2];
    rotation->yx = p[1][0];
    rotation->yy = p[1][1];
    rotation->yz = p[1][2];
    rotation->zx = p[2][0];
    rotation->zy = p[2][1];
    rotation->zz = p[2][2];
}

void writeMonuments(const RegistrationTargetSet& targets, CxvpProject* project)
{
    if (project == nullptr)
        return;
    std::vector<MonumentRecord> copies;
    copies.reserve(targets.monuments.size());
    for (const auto& entry : targets.monuments)
        copies.push_back(entry.second);
    for (const MonumentRecord& record : copies) {
        // The monument flag alone decides whether a record is written. A disabled monument still
        // gets its element, with enabled set to false.
        if (record.monument == 0)
            continue;
        CxvpMonumentTarget* monument = project->adoptIntoList(project->monuments, new CxvpMonumentTarget());
        monument->monumentId = record.monumentId.getWString();
        monument->enabled = record.enabled != 0;
        CxvpTranslation* position = monument->adoptIntoSlot(monument->position, new CxvpTranslation());
        position->x = record.position[0];
        position->y = record.position[1];
        position->z = record.position[2];
        monument->markerType = record.markerType;
    }
}

void writeObservations(const RegistrationTargetSet& targets, CxvpProject* project)
{
    if (project == nullptr)
        return;
    // Clones, so that nothing the writer does can touch the repository's own observations.
    std::vector<std::shared_ptr<Observation>> clones;
    clones.reserve(targets.observations.size());
    // clone is virtual, so a sphere stays a sphere and keeps the kind the host set; copying
    // through the base type would cut off the radius and make the casts below fail.
    for (const auto& observation : targets.observations)
        if (observation)
            if (auto clone = observation->clone())
                clones.push_back(std::move(clone));

    for (const auto& clone : clones) {
        // Kind and class must agree for an extracted element. A plain Observation whose kind was
        // set to KindSphere fails the cast and drops to the plain form at the end; a
        // SphereObservation with kind 1 goes there too, without its radius.
        const std::int32_t kind = clone->getKind();
        if (kind == Observation::KindCheckerboard) {
            if (const auto* board = dynamic_cast<const CheckerboardObservation*>(clone.get())) {
                CxvpCheckerboardObservation* element = project->addCheckerboardObservation();
                writeExtractedObservation(*board,
                                          element->adoptIntoSlot(element->extracted, new CxvpExtractedTarget()));
                CxvpCheckerboardOrientation* orientation = element->createCheckerboardOrientation();
                orientation->nx = board->normal[0];
                orientation->ny = board->normal[1];
                orientation->nz = board->normal[2];
                orientation->upx = board->up[0];
                orientation->upy = board->up[1];
                orientation->upz = board->up[2];
                continue;
            }
        } else if (kind == Observation::KindSphere) {
            if (const auto* sphere = dynamic_cast<const SphereObservation*>(clone.get())) {
                CxvpSphereObservation* element = project->addSphereObservation();
                writeExtractedObservation(*sphere,
                                          element->adoptIntoSlot(element->extracted, new CxvpExtractedTarget()));
                element->radius = sphere->radius;
                element->radialresidual = sphere->radialResidual;
                continue;
            }
        }
        // Plain, mismatched and unknown kinds all end here; the continue statements above keep an
        // extracted target from being written a second time.
        writeObservation(*clone, project->adoptIntoList(project->observations, new CxvpObservationTarget()));
    }
}

} // namespace Velmora::Oravex::Data
