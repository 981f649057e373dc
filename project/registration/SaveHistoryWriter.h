#pragma once
// The project metadata and its save history: the fixed format version, the customer key a
// host set, and one "SaveInformation" per save. The registration data writer calls
// writeSaveInformation first in every save; a save that starts a new history entry also
// appends it to the repository's history.

#include "project/registration/XVDataRepositoryImpl.h"

#include <string>

class CxvpProjectMetaData;
class CxvpSaveInformation;

namespace Velmora::Oravex::Data {

// Who saves: the executable's base name, its version and the operating-system user name
// (empty when it cannot be read). No other identity is recorded.
struct SaveIdentity {
    std::wstring application;
    std::wstring applicationVersion;
    std::wstring userId;
};

SaveIdentity currentSaveIdentity();
// The current time in UTC as "YYYY-MM-DD HH:MM:SS", worked out anew at every call.
std::wstring currentTimestamp();

void writeSaveRecord(CxvpSaveInformation* element, const SaveRecord& record);
// Fills the metadata element and its history for a save by `identity`. An empty history gets
// two entries; otherwise every stored entry is written, and a save by the last entry's
// identity (compared exactly) continues that entry in the document only (fresh timestamp,
// count + 1), while any other identity appends a new entry. Nothing for a null element.
void writeSaveInformation(ProjectMetaDataRecord& metaData, CxvpProjectMetaData* element, const SaveIdentity& identity);
void writeSaveInformation(XVDataRepository::XVDataRepositoryImpl& repository, CxvpProjectMetaData* element);

} // namespace Velmora::Oravex::Data
