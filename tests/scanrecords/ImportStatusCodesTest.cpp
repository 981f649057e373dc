/*
 * Pins the numbers, names and order of the import status and error tables to lists written out
 * here, so a code that is renumbered, renamed, added or dropped fails a test. Lookups by number
 * are checked against the same lists, and numbers outside them must give an empty name. The tests
 * only read the tables and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanrecords/ImportStatusCodes.h"

using namespace Velmora::Oravex::ImportExport;

namespace {

// Holds the plain number instead of the enumerator, so that a changed enumerator value cannot
// change the expectation with it.
struct NamedCode {
    std::int32_t value;
    const wchar_t* name;
};

TEST(ImportStatusCodes, StatusTableHoldsEveryCodeThePipelineSetsUnderItsName)
{
    const std::vector<NamedCode> expected = {{100, L"StatusSuccess"},
                                             {101, L"StatusFailed"},
                                             {102, L"StatusCancelled"},
                                             {103, L"StatusInvalidPath"},
                                             {1001, L"StatusPathError"},
                                             {1002, L"StatusRangeImageReuseFailed"},
                                             {1003, L"StatusInvalidRangeImage"},
                                             {2001, L"SpatialRefEmptyName"},
                                             {2002, L"SpatialRefUnknownSystem"},
                                             {2003, L"SpatialRefFileReferenceRefused"},
                                             {2004, L"SpatialRefNoTransformation"},
                                             {2005, L"SpatialRefNotSetUp"},
                                             {2006, L"SpatialRefTransformFailed"},
                                             {2007, L"SpatialRefUnavailable"},
                                             {100001, L"StatusProcessorInitFailed"},
                                             {100011, L"StatusImporting"},
                                             {100012, L"StatusImportCancelled"},
                                             {100013, L"StatusImportFailed"},
                                             {100014, L"StatusEmptyScan"},
                                             {100015, L"StatusParseFailed"}};
    const auto table = getStatusCodeTable();
    // Must stop the test on a mismatch, because the loop indexes both lists by the same position.
    // A new code therefore needs a row here too, at its place in the table.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(static_cast<std::int32_t>(table[i].code), expected[i].value);
        EXPECT_EQ(table[i].name, expected[i].name);
        EXPECT_FALSE(table[i].meaning.empty());
        EXPECT_EQ(getStatusCodeName(expected[i].value), expected[i].name);
    }
}

TEST(ImportStatusCodes, PluginFolderResultIsNeverStoredForAScan)
{
    // The flag must be true for every entry except 103, so a newly added code is expected to be
    // stored.
    for (const StatusCodeInfo& entry : getStatusCodeTable())
        EXPECT_EQ(entry.storedForScan, entry.code != 103) << static_cast<int>(entry.code);
}

TEST(ImportStatusCodes, ValuesOutsideTheTableHaveNoName)
{
    // 0 is the state of a fresh status record; -1 the failed project save.
    for (std::int32_t value : {0, -1, 1, 99, 104, 1000, 100000, 100016, 2147483647}) {
        // Most of the values sit right beside a used range: 99 and 104 enclose 100 to 103, and
        // 100016 follows the last code. The largest 32-bit value checks the far end.
        EXPECT_TRUE(getStatusCodeName(value).empty()) << value;
        EXPECT_EQ(findStatusCode(value), nullptr) << value;
    }
}

TEST(ImportStatusCodes, ErrorCodesNameTheEightDataSourceResults)
{
    // Here 0 is a named result, unlike in the status table, so the two kinds of number cannot
    // share one lookup.
    const std::vector<NamedCode> expected = {
        {0, L"ErrorNone"}, {1, L"ErrorInternal"}, {2, L"ErrorFile"},      {3, L"ErrorParse"},
        {4, L"ErrorInit"}, {5, L"ErrorNoPoints"}, {6, L"ErrorCancelled"}, {7, L"ErrorInvalidRangeImage"}};
    const auto table = getErrorCodeTable();
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(static_cast<std::int32_t>(table[i].code), expected[i].value);
        EXPECT_EQ(getErrorCodeName(expected[i].value), expected[i].name);
    }
    // The nearest values on either side of 0 to 7.
    EXPECT_TRUE(getErrorCodeName(8).empty());
    EXPECT_TRUE(getErrorCodeName(-1).empty());
}

} // namespace
