/*
 * Checks the save history at two levels. The first two tests save a whole repository and read the
 * SaveInformation entries back from the archive's XML; the last two call writeSaveInformation
 * directly, with an identity and a stored history of their own choosing. Between them they fix
 * when a save adds an entry, when it continues the last one, and that what is stored in the
 * metadata can differ from what is written to the document.
 */
#include "RegistrationTestSupport.h"

#include "project/registration/SaveHistoryWriter.h"
#include "project/schema/CxvpMetadataElements.h"

#include "platform/foundation/XVUnicode.h"
#include "platform/os/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace registration_test;
using Data::SaveIdentity;
using Data::SaveRecord;

// A zone two hours ahead of UTC for the scope of a test (POSIX form: no zone files needed).
class AheadOfUtc {
public:
    // In the POSIX form the number is what must be added to local time to reach UTC, so "TST-2"
    // means two hours ahead. tzset makes the C library take up the new value.
    AheadOfUtc()
    {
        if (const char* previous = std::getenv("TZ"))
            mPrevious = previous;
        ::setenv("TZ", "TST-2", 1);
        ::tzset();
    }
    // Puts the zone back so that later tests in the same process are not affected. An empty
    // mPrevious stands for a variable that was not set, and is undone by removing TZ.
    ~AheadOfUtc()
    {
        if (mPrevious.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", mPrevious.c_str(), 1);
        ::tzset();
    }

private:
    std::string mPrevious;
};

// Seconds since the epoch of a "YYYY-MM-DD HH:MM:SS" read as UTC; -1 when it does not match.
std::time_t parseUtc(const std::string& text)
{
    // Each 'd' stands for one digit and every other character for itself, so a matching text has
    // exactly 19 characters.
    static const char form[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != sizeof(form) - 1)
        return -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 'd' position fails on a non-digit, any other position on a different character. Once
        // the loop is through, std::stoi below only sees digits and cannot throw.
        if (form[i] == 'd' ? !digit : text[i] != form[i])
            return -1;
    }
    const auto number = [&](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so "2020-01-01" becomes 120, 0 and 1.
    t.tm_year = number(0, 4) - 1900;
    t.tm_mon = number(5, 2) - 1;
    t.tm_mday = number(8, 2);
    t.tm_hour = number(11, 2);
    t.tm_min = number(14, 2);
    t.tm_sec = number(17, 2);
    // timegm reads the fields as UTC whatever TZ says; mktime would apply the zone that AheadOfUtc
    // has set and hide the very difference the test looks for.
    return ::timegm(&t);
}

// The root must have a ProjectMetaData child, because children() dereferences the element it is
// given. The pointers belong to xml and are valid only as long as it lives.
std::vector<const tinyxml2::XMLElement*> saveEntries(const project_test::ProjectXml& xml)
{
    return children(xml.root()->FirstChildElement("ProjectMetaData"), "SaveInformation");
}

TEST(SaveHistory, FirstSaveGivesTwoEntriesWithCountZeroAndUtcTimestamps)
{
    // Must stand before the save, since the timestamp is made during it.
    const AheadOfUtc zone;
    test_support::ScratchFolder folder;
    Data::XVDataRepository repository;
    // The clock is read on both sides of the save, in whole seconds like the stamp itself, so the
    // bounds have to be inclusive.
    const std::time_t before = std::time(nullptr);
    const auto xml = saveAndRead(repository, folder.file("a.xvp"));
    const std::time_t after = std::time(nullptr);
    ASSERT_NE(xml, nullptr);
    const auto entries = saveEntries(*xml);
    ASSERT_EQ(entries.size(), 2u);
    const SaveIdentity identity = Data::currentSaveIdentity();
    EXPECT_FALSE(identity.application.empty());
    for (const auto* entry : entries) {
        // Written order: Application, ApplicationVersion, Timestamp, UserId, Count.
        const Attributes attributes = attributesOf(entry);
        ASSERT_EQ(attributes.size(), 5u);
        EXPECT_EQ(attributes[0].first, "Application");
        EXPECT_EQ(attributes[0].second, Foundation::toUtf8(identity.application));
        EXPECT_EQ(attributes[1], (std::pair<std::string, std::string>{"ApplicationVersion", "0.0.0.0"}));
        EXPECT_EQ(attributes[2].first, "Timestamp");
        EXPECT_EQ(attributes[3], (std::pair<std::string, std::string>{"UserId", Foundation::toUtf8(identity.userId)}));
        EXPECT_EQ(attributes[4], (std::pair<std::string, std::string>{"Count", "0"}));
        // Read as UTC, the stamp falls within the save; a local-time stamp would be two hours off.
        const std::time_t stamp = parseUtc(attributes[2].second);
        // An unreadable stamp gives -1 from parseUtc and so fails here as well.
        EXPECT_GE(stamp, before) << attributes[2].second;
        EXPECT_LE(stamp, after) << attributes[2].second;
    }
    EXPECT_EQ(identity.userId, Foundation::getProcessUserName());
    EXPECT_EQ(xml->root()->FirstChildElement("ProjectMetaData")->Attribute("DorvaneCustomerKey"), nullptr)
        << "no key unless a host set one";
}

// All saves go through one repository object, which carries the history from one save to the next;
// the archive is simply written again under the same name.
TEST(SaveHistory, ASecondSaveBySameIdentityContinuesTheLastEntryInTheDocumentOnly)
{
    test_support::ScratchFolder folder;
    Data::XVDataRepository repository;
    ASSERT_NE(saveAndRead(repository, folder.file("a.xvp")), nullptr);
    // Both rounds expect the same result: the second save and the third each write the stored 0
    // plus one, so the count is 1 both times and not 1, then 2.
    for (int save = 0; save < 2; ++save) {
        const auto xml = saveAndRead(repository, folder.file("a.xvp"));
        ASSERT_NE(xml, nullptr);
        const auto entries = saveEntries(*xml);
        ASSERT_EQ(entries.size(), 2u) << "no entry is added";
        EXPECT_STREQ(entries[0]->Attribute("Count"), "0");
        // The stored entry keeps its count, so every later save writes it plus one.
        EXPECT_STREQ(entries[1]->Attribute("Count"), "1");
        // Stamps have a resolution of one second, so two quick saves may well carry equal ones.
        EXPECT_GE(parseUtc(entries[1]->Attribute("Timestamp")), parseUtc(entries[0]->Attribute("Timestamp")));
    }
}

// Each case stores a single entry and then writes for the same current identity. With an equal
// identity the stored count 3 is written as 4 in the one entry; if the user, version or
// application differs, a second entry with count 0 follows it.
TEST(SaveHistory, LastEntryIsContinuedOnlyForAnExactlyEqualIdentity)
{
    const SaveIdentity current{L"xvconvert", L"0.0.0.0", L"Anna"};
    struct Case {
        const char* what;
        SaveRecord last;
        std::size_t written;
        const char* lastCount;
    };
    const Case cases[] = {
        {"same identity, count 3", {L"xvconvert", L"0.0.0.0", L"Anna", L"2020-01-01 00:00:00", 3}, 1, "4"},
        {"user differs in case", {L"xvconvert", L"0.0.0.0", L"anna", L"2020-01-01 00:00:00", 3}, 2, "0"},
        {"another version", {L"xvconvert", L"1.0.0.0", L"Anna", L"2020-01-01 00:00:00", 3}, 2, "0"},
        {"another application", {L"viewer", L"0.0.0.0", L"Anna", L"2020-01-01 00:00:00", 3}, 2, "0"},
    };
    for (const Case& c : cases) {
        Data::ProjectMetaDataRecord metaData;
        metaData.saveHistory.push_back(c.last);
        CxvpProjectMetaData element;
        Data::writeSaveInformation(metaData, &element, current);
        // Asserted first because back() below needs at least one entry. The last element is the
        // one that stands for the current save.
        ASSERT_EQ(element.saveInformation.size(), c.written) << c.what;
        EXPECT_EQ(std::to_string(element.saveInformation.back()->count), c.lastCount) << c.what;
        EXPECT_EQ(metaData.saveHistory.size(), c.written) << c.what;
        // In the first case the document says 4 while the record still says 3, which is why
        // repeated saves do not count further.
        EXPECT_EQ(metaData.saveHistory.front().count, 3u) << c.what << ": a stored entry never changes";
        EXPECT_EQ(metaData.saveHistory.front().timestamp, L"2020-01-01 00:00:00") << c.what;
        EXPECT_NE(element.saveInformation.back()->timestamp, L"2020-01-01 00:00:00") << c.what;
        EXPECT_EQ(element.saveInformation.back()->userId, L"Anna") << c.what;
    }
}

TEST(SaveHistory, AHostSetCustomerKeyIsWrittenAndNullElementsAreIgnored)
{
    Data::ProjectMetaDataRecord metaData;
    metaData.customerKey = L"key-7";
    // With no element to write to, the history must stay empty as well. The call further down
    // relies on this: it starts from an empty history and therefore writes two entries.
    Data::writeSaveInformation(metaData, nullptr, SaveIdentity{});
    EXPECT_TRUE(metaData.saveHistory.empty());
    Data::writeSaveRecord(nullptr, SaveRecord{});
    CxvpProjectMetaData element;
    Data::writeSaveInformation(metaData, &element, SaveIdentity{});
    EXPECT_EQ(element.customerKey, L"key-7");
    EXPECT_EQ(element.saveInformation.size(), 2u);
}

} // namespace
