/*
 * Checks five small platform services through their public calls: a stopwatch, delayed deletion, a
 * mutex, the import switches and the in-memory analytics recorder. The timer, deletion and mutex
 * tests work on local objects. The switches and the recorder are reached through shared access
 * points, so their tests put the switches back on and empty the recorder before they end.
 */
#include "platform/analytics/XVAnalytics.h"
#include "platform/config/XVImportSupportConfig.h"
#include "platform/devtools/XVTimer.h"
#include "platform/utility/XVMemory.h"
#include "platform/utility/XVMutex.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Velmora::Oravex::Foundation;

namespace {

// Its destructor adds one to an int owned by the test, so a missed delete and a double delete both
// show as a wrong count. The int must outlive the object.
struct Counted {
    explicit Counted(int* counter) : count(counter) {}
    ~Counted() { ++*count; }
    int* count;
};

} // namespace

TEST(XVTimer, StoppedTimerHoldsItsTimeAndResetSetsIt)
{
    XVTimer t;
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.getElapsedTimeInSec(), 0.0);
    t.reset(2.5);
    EXPECT_DOUBLE_EQ(t.getElapsedTimeInSec(), 2.5);
    EXPECT_DOUBLE_EQ(t.getElapsedTimeInMilliSec(), 2500.0);
    t.start();
    EXPECT_TRUE(t.isRunning());
    // Read before stop(), so the stopped value can be compared with it without sleeping: time may
    // stand still between the two but must not go back.
    const double running = t.getElapsedTimeInSec();
    EXPECT_GE(running, 2.5);
    t.stop();
    const double stopped = t.getElapsedTimeInSec();
    EXPECT_GE(stopped, running);
    EXPECT_EQ(t.getElapsedTimeInSec(), stopped); // no longer advancing
    const XVTimer copy = t;
    EXPECT_EQ(copy.getElapsedTimeInSec(), stopped);
    t.reset(0);
    EXPECT_EQ(t.getElapsedTimeInSec(), 0.0);
    // A negative time is taken as zero.
    t.reset(-1.0);
    EXPECT_EQ(t.getElapsedTimeInSec(), 0.0);
    t.reset(1e300); // would overflow the clock's ticks
    EXPECT_GT(t.getElapsedTimeInSec(), 3e9);
    EXPECT_LT(t.getElapsedTimeInSec(), 4e9);
}

TEST(XVMemory, DelayedDeleteCarriesOutTheHandedOverOperation)
{
    int deleted = 0;
    // The count is read right after the call, so the deletion must be finished when delayedDelete
    // returns.
    XVMemory::delayedDelete(std::make_unique<XVGenericDeleteOperation<Counted>>(new Counted(&deleted)));
    EXPECT_EQ(deleted, 1);

    // The braces set the eight slots to null. Six stay null and must be skipped, and slot 7 shows
    // that the walk reaches the end. Two deletions take the count from 1 to 3.
    std::array<Counted*, 8> children{};
    children[2] = new Counted(&deleted);
    children[7] = new Counted(&deleted);
    XVMemory::delayedDelete(std::make_unique<XVPtrContainerDeleteOperation<std::array<Counted*, 8>>>(children));
    EXPECT_EQ(deleted, 3);

    // An operation that was never handed over still releases its single object once.
    {
        XVGenericDeleteOperation<Counted> op(new Counted(&deleted));
    }
    EXPECT_EQ(deleted, 4);
    XVMemory::delayedDelete(nullptr);
}

TEST(XVMutex, SerialisesIncrementsFromSeveralThreads)
{
    XVMutex mutex;
    long total = 0;
    std::vector<std::thread> threads;
    // Four threads add 10000 each, which makes 40000. The total is a plain long, so without the
    // lock this would be a data race and additions could get lost.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<XVMutex> lock(mutex);
                ++total;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(total, 40000);
}

TEST(XVImportSupportConfig, SwitchesAreOnByDefaultAndSettable)
{
    EXPECT_TRUE(XVImportSupportConfig::isE57NativeSupportEnabled());
    EXPECT_TRUE(XVImportSupportConfig::isLasNativeSupportEnabled());
    XVImportSupportConfig::setE57NativeSupportEnabled(false);
    EXPECT_FALSE(XVImportSupportConfig::isE57NativeSupportEnabled());
    EXPECT_TRUE(XVImportSupportConfig::isLasNativeSupportEnabled());
    // Each switch goes back on, since later tests in the same process would otherwise see it off.
    XVImportSupportConfig::setE57NativeSupportEnabled(true);
    XVImportSupportConfig::setLasNativeSupportEnabled(false);
    EXPECT_FALSE(XVImportSupportConfig::isLasNativeSupportEnabled());
    XVImportSupportConfig::setLasNativeSupportEnabled(true);
}

TEST(XVAnalytics, SinkKeepsEventsInMemoryUntilCleared)
{
    XVAnalyticsRecorder& recorder = getAnalyticsRecorder();
    recorder.clearEvents();
    XVAnalyticsBase* sink = getAnalyticsInstance();
    ASSERT_EQ(sink, static_cast<XVAnalyticsBase*>(&recorder));

    // The numbers are stored as text: 42 comes back as "42" under analyticsValue and 7 as "7"
    // under timeTaken.
    sink->sendImportEvent(XVString(L".e57"), 42, 7);
    XVAnalyticsProperties props;
    props[L"waypointName"] = L"generateOctree";
    props[L"pointCount"] = L"1000";
    sink->waypoint(L"pointCloudIndexer", L"waypoint", L"", props, {});
    sink->sendProperties({{L"scanCount", L"3"}});

    const std::vector<XVAnalyticsEvent> events = recorder.getEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, XVAnalyticsEventKind::Import);
    EXPECT_EQ(events[0].properties.at(L"fileExtension"), L".e57");
    EXPECT_EQ(events[0].properties.at(L"analyticsValue"), L"42");
    EXPECT_EQ(events[0].properties.at(L"timeTaken"), L"7");
    EXPECT_EQ(events[1].kind, XVAnalyticsEventKind::Waypoint);
    EXPECT_EQ(events[1].category, L"pointCloudIndexer");
    EXPECT_EQ(events[1].type, L"waypoint");
    EXPECT_EQ(events[1].properties, props);
    EXPECT_TRUE(events[1].extra.empty());
    EXPECT_EQ(events[2].properties.at(L"scanCount"), L"3");

    recorder.clearEvents();
    EXPECT_TRUE(recorder.getEvents().empty());
}

TEST(XVAnalytics, KeepsOnlyTheNewestEvents)
{
    XVAnalyticsRecorder& recorder = getAnalyticsRecorder();
    recorder.clearEvents();
    // Events are numbered from 0 and five more are sent than fit, so 0 to 4 drop out and the
    // oldest one left is "5".
    for (std::size_t i = 0; i < XVAnalyticsRecorder::kMaxEvents + 5; ++i)
        recorder.sendProjectEvent(XVString(std::to_wstring(i)), 1);
    const auto events = recorder.getEvents();
    ASSERT_EQ(events.size(), XVAnalyticsRecorder::kMaxEvents);
    EXPECT_EQ(events.front().properties.at(L"projectId"), L"5");
    recorder.clearEvents();
}
