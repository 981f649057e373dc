/*
 * Fills the project metadata element with the format versions and the customer key, then writes
 * the save history under it. The repository overload of writeSaveInformation reads the current
 * identity and passes it to the main one, which compares it with the last stored entry. A match
 * updates just the element written for that entry. A mismatch or an empty history goes through
 * appendNewEntry, which extends the stored history and the document together.
 */
#include "project/registration/SaveHistoryWriter.h"

#include "project/ProjectConstants.h"
#include "project/ProjectFileWriter.h"
#include "project/schema/CxvpMetadataElements.h"

#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVUnicode.h"
#include "platform/os/ProcessIdentity.h"

#include <ctime>
#include <limits>

namespace Velmora::Oravex::Data {

namespace C = ProjectConstants;

SaveIdentity currentSaveIdentity()
{
    SaveIdentity identity;
    const std::wstring module = Foundation::getModulePath();
    // Without a module path the application name stays empty; the version and user name are still
    // filled in.
    if (!module.empty())
        identity.application = Foundation::XVFileSystem::basename(module).getWString();
    identity.applicationVersion = getModuleVersionString();
    identity.userId = Foundation::getProcessUserName();
    return identity;
}

std::wstring currentTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // A clock that cannot be read, or a time that cannot be split into calendar fields, gives an
    // empty timestamp rather than a wrong one.
    if (now == static_cast<std::time_t>(-1) || ::gmtime_r(&now, &utc) == nullptr)
        return {};
    char text[C::kSaveTimestampBuffer];
    // strftime returns 0 and leaves the buffer contents unspecified when the text does not fit, so
    // the string is built from the returned length and not from a terminator.
    const std::size_t length = std::strftime(text, sizeof(text), C::kSaveTimestampFormat, &utc);
    return Foundation::fromUtf8(std::string_view(text, length));
}

void writeSaveRecord(CxvpSaveInformation* element, const SaveRecord& record)
{
    if (element == nullptr)
        return;
    element->application = record.application;
    element->applicationVersion = record.applicationVersion;
    element->timestamp = record.timestamp;
    element->userId = record.userId;
    // The element's count is signed; a stored count beyond its range stays at the largest.
    element->count = record.count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
                         ? std::numeric_limits<std::int32_t>::max()
                         : static_cast<std::int32_t>(record.count);
}

namespace {

SaveRecord newRecord(const SaveIdentity& identity)
{
    SaveRecord record;
    record.application = identity.application;
    record.applicationVersion = identity.applicationVersion;
    record.userId = identity.userId;
    record.timestamp = currentTimestamp();
    // The count starts at 0 and rises when the same identity saves again, so it tells how many
    // saves followed the first one of this entry.
    record.count = 0;
    return record;
}

void appendNewEntry(ProjectMetaDataRecord& metaData, CxvpProjectMetaData* element, const SaveIdentity& identity)
{
    metaData.saveHistory.push_back(newRecord(identity));
    writeSaveRecord(element->addSaveInformation(), metaData.saveHistory.back());
}

} // namespace

void writeSaveInformation(ProjectMetaDataRecord& metaData, CxvpProjectMetaData* element, const SaveIdentity& identity)
{
    // This check comes before appendNewEntry can run, so a null element leaves the stored history
    // as it was.
    if (element == nullptr)
        return;
    element->majorVersion = C::kFormatVersion[0];
    element->minorVersion = C::kFormatVersion[1];
    element->patchVersion = C::kFormatVersion[2];
    element->oldestCompatibleReaderMajorVersion = C::kOldestCompatibleReaderVersion[0];
    element->oldestCompatibleReaderMinorVersion = C::kOldestCompatibleReaderVersion[1];
    element->oldestCompatibleReaderPatchVersion = C::kOldestCompatibleReaderVersion[2];
    element->customerKey = metaData.customerKey;

    if (metaData.saveHistory.empty()) {
        // A new project records its creation and its first save as two entries.
        appendNewEntry(metaData, element, identity);
        appendNewEntry(metaData, element, identity);
        return;
    }
    for (const SaveRecord& record : metaData.saveHistory)
        writeSaveRecord(element->addSaveInformation(), record);
    // This reference points into the vector that appendNewEntry grows, so it must not be read
    // after the call at the end.
    const SaveRecord& last = metaData.saveHistory.back();
    if (last.application == identity.application && last.applicationVersion == identity.applicationVersion &&
        last.userId == identity.userId) {
        // The same identity continues the last entry; the stored entry itself never changes.
        CxvpSaveInformation* written = element->saveInformation.back();
        written->timestamp = currentTimestamp();
        // A stored count of 4 is written as 5; a count already at the signed maximum stays there,
        // since raising it would overflow.
        if (written->count < std::numeric_limits<std::int32_t>::max())
            ++written->count;
        return;
    }
    appendNewEntry(metaData, element, identity);
}

void writeSaveInformation(XVDataRepository::XVDataRepositoryImpl& repository, CxvpProjectMetaData* element)
{
    if (element == nullptr)
        return;
    writeSaveInformation(repository.metaData, element, currentSaveIdentity());
}

} // namespace Velmora::Oravex::Data
