#pragma once
// Writes the registration targets and the automatic-registration results into "Project":
// monuments in key order, observations (plain, sphere, checkerboard) from clones of the
// repository's own, and the pair-match map. Steps of the registration data writer.

#include "project/registration/Observation.h"
#include "project/registration/XVAutoRegInfo.h"
#include "project/registration/XVDataRepositoryImpl.h"

class CxvpAutoRegInfo;
class CxvpExtractedTarget;
class CxvpObservationTarget;
class CxvpProject;

namespace Velmora::Oravex::Data {

// False (nothing written) for a null element.
bool writeAutoRegInfo(const XVAutoRegInfo& info, CxvpAutoRegInfo* element);
void writeObservation(const Observation& observation, CxvpObservationTarget* element);
void writeExtractedObservation(const Observation& observation, CxvpExtractedTarget* element);

// The flagged monuments of the target set, in key order.
void writeMonuments(const RegistrationTargetSet& targets, CxvpProject* project);
// Every observation of the target set, as the element of its kind. An observation whose
// kind does not match what it is gets the plain form.
void writeObservations(const RegistrationTargetSet& targets, CxvpProject* project);

} // namespace Velmora::Oravex::Data
