#pragma once
// Common base of every long-running object of a conversion: the converter, the import and
// index stage tasks and the indexer. A host runs a task by calling start() on a worker thread
// of its own (through the thread-worker base) and polls or cancels it from other threads
// (through the long-running-process base); a running task holds its current sub-task through
// a pointer to this type. No data of its own, and no behaviour: each task class gives it.

#include <cstdint>
#include <string>

#include "platform/utility/XVIThreadWorker.h"
#include "platform/utility/XVLongRunningProcess.h"

namespace Velmora::Oravex::ImportExport {

class XVImportTask : public Foundation::XVLongRunningProcess, public Foundation::XVIThreadWorker {
public:
    XVImportTask() = default;
    XVImportTask(const XVImportTask&) = default;
    XVImportTask& operator=(const XVImportTask&) = default;
    ~XVImportTask() override;

    // Queries: any thread, any time, also before start() and after it returned.
    bool isCancelled() const override = 0;
    int getProgress() const override = 0;                     // current scan, percent
    int getTotalProgress() const override = 0;                // all scans
    std::uint64_t getRemainingTime() const override = 0;      // current scan, seconds
    std::uint64_t getTotalRemainingTime() const override = 0; // all scans, seconds
    std::wstring getProgressString() override = 0;
    std::wstring getDialogTitle() override = 0;
    // Any thread while start() runs: sets flags, passes the request to the current sub-task
    // and returns at once.
    void cancel() override = 0;
    // Never used to run a task; every task gives it an empty body.
    void startLongRunningProcess() override = 0;

    // Runs the whole task on the calling thread; returns when it is done, failed or cancelled.
    void start() override = 0;
    // Same effect as cancel() in every task.
    void stop() override = 0;
};

} // namespace Velmora::Oravex::ImportExport
