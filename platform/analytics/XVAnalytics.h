#pragma once
// The usage-analytics sink. getAnalyticsInstance() gives the process-wide sink; its
// operations take the event data and return nothing callers use. This sink keeps the
// events in memory only (the newest kMaxEvents of them) so tests can read them back;
// nothing leaves the process. All operations may be called from any thread.

#include "platform/foundation/XVString.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace Velmora::Oravex::Foundation {

using XVAnalyticsProperties = std::map<XVString, XVString>;

enum class XVAnalyticsEventKind {
    Import,  // one converted scan
    Project, // a project assembled
    ProjectReset,
    ProjectSaved,
    Properties, // an event given as a property map alone
    Waypoint,   // a named step of a component, with its figures
};

struct XVAnalyticsEvent {
    XVAnalyticsEventKind kind = XVAnalyticsEventKind::Properties;
    XVString category;
    XVString type;
    XVString name;
    XVAnalyticsProperties properties;
    XVAnalyticsProperties extra;
};

class XVAnalyticsBase {
public:
    virtual ~XVAnalyticsBase() = default;

    // Import event: the scan's lower-case extension, the host's value, whole seconds taken.
    // Recorded with the properties "fileExtension", "analyticsValue" and "timeTaken".
    virtual void sendImportEvent(const XVString& extension, std::uint64_t analyticsValue, std::uint64_t seconds) = 0;
    // Project event: the project id text and the number of scans ("projectId", "scanCount").
    virtual void sendProjectEvent(const XVString& projectId, std::int32_t scanCount) = 0;
    virtual void notifyProjectReset() = 0;
    virtual void notifyProjectSaved() = 0;
    virtual void sendProperties(const XVAnalyticsProperties& properties) = 0;
    virtual void waypoint(const XVString& category, const XVString& type, const XVString& name,
                          const XVAnalyticsProperties& properties, const XVAnalyticsProperties& extra) = 0;
};

class XVAnalyticsRecorder final : public XVAnalyticsBase {
public:
    static constexpr std::size_t kMaxEvents = 10000;

    void sendImportEvent(const XVString& extension, std::uint64_t analyticsValue, std::uint64_t seconds) override;
    void sendProjectEvent(const XVString& projectId, std::int32_t scanCount) override;
    void notifyProjectReset() override;
    void notifyProjectSaved() override;
    void sendProperties(const XVAnalyticsProperties& properties) override;
    void waypoint(const XVString& category, const XVString& type, const XVString& name,
                  const XVAnalyticsProperties& properties, const XVAnalyticsProperties& extra) override;

    std::vector<XVAnalyticsEvent> getEvents() const;
    void clearEvents();

private:
    void record(XVAnalyticsEvent event);
    mutable std::mutex mMutex;
    std::deque<XVAnalyticsEvent> mEvents;
};

// Never null; the same object for the whole process.
XVAnalyticsBase* getAnalyticsInstance();
// The same sink, typed for reading the recorded events back.
XVAnalyticsRecorder& getAnalyticsRecorder();

} // namespace Velmora::Oravex::Foundation
