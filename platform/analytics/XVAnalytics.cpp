/*
 * Builds one event record for each analytics call and keeps it in a bounded in-memory queue. The
 * send, notify and waypoint methods fill a local event without holding the mutex, then hand it to
 * record(), which takes the mutex itself, so no caller of record() may already hold it.
 * getEvents() returns the queue oldest first.
 */
#include "platform/analytics/XVAnalytics.h"

#include <string>
#include <utility>

namespace Velmora::Oravex::Foundation {

namespace {
XVString number(std::uint64_t v) { return XVString(std::to_wstring(v)); }
} // namespace

void XVAnalyticsRecorder::record(XVAnalyticsEvent event)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // At 10000 stored events the oldest one makes room, so the queue never grows past kMaxEvents.
    if (mEvents.size() >= kMaxEvents)
        mEvents.pop_front();
    mEvents.push_back(std::move(event));
}

void XVAnalyticsRecorder::sendImportEvent(const XVString& extension, std::uint64_t analyticsValue,
                                          std::uint64_t seconds)
{
    XVAnalyticsEvent e;
    e.kind = XVAnalyticsEventKind::Import;
    e.name = L"import";
    e.properties[L"fileExtension"] = extension;
    e.properties[L"analyticsValue"] = number(analyticsValue);
    e.properties[L"timeTaken"] = number(seconds);
    record(std::move(e));
}

void XVAnalyticsRecorder::sendProjectEvent(const XVString& projectId, std::int32_t scanCount)
{
    XVAnalyticsEvent e;
    e.kind = XVAnalyticsEventKind::Project;
    e.name = L"project";
    e.properties[L"projectId"] = projectId;
    // Converted directly because number() takes an unsigned value: a count of -1 would come out as
    // 18446744073709551615 there.
    e.properties[L"scanCount"] = XVString(std::to_wstring(scanCount));
    record(std::move(e));
}

// Only adds an event; those recorded before the reset stay in the queue.
void XVAnalyticsRecorder::notifyProjectReset()
{
    XVAnalyticsEvent e;
    e.kind = XVAnalyticsEventKind::ProjectReset;
    e.name = L"projectReset";
    record(std::move(e));
}

void XVAnalyticsRecorder::notifyProjectSaved()
{
    XVAnalyticsEvent e;
    e.kind = XVAnalyticsEventKind::ProjectSaved;
    e.name = L"projectSaved";
    record(std::move(e));
}

void XVAnalyticsRecorder::sendProperties(const XVAnalyticsProperties& properties)
{
    XVAnalyticsEvent e;
    e.kind = XVAnalyticsEventKind::Properties;
    e.properties = properties;
    record(std::move(e));
}

void XVAnalyticsRecorder::waypoint(const XVString& category, const XVString& type, const XVString& name,
                                   const XVAnalyticsProperties& properties, const XVAnalyticsProperties& extra)
{
    XVAnalyticsEvent e;
    e.kind = XVAnalyticsEventKind::Waypoint;
    e.category = category;
    e.type = type;
    e.name = name;
    e.properties = properties;
    e.extra = extra;
    record(std::move(e));
}

std::vector<XVAnalyticsEvent> XVAnalyticsRecorder::getEvents() const
{
    // The copy is made under the lock, so the caller's list does not change when other threads
    // record.
    std::lock_guard<std::mutex> lock(mMutex);
    return std::vector<XVAnalyticsEvent>(mEvents.begin(), mEvents.end());
}

void XVAnalyticsRecorder::clearEvents()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEvents.clear();
}

XVAnalyticsRecorder& getAnalyticsRecorder()
{
    // Built on the first call; C++ runs this initialisation once even when several threads arrive
    // together.
    static XVAnalyticsRecorder recorder;
    return recorder;
}

XVAnalyticsBase* getAnalyticsInstance() { return &getAnalyticsRecorder(); }

} // namespace Velmora::Oravex::Foundation
