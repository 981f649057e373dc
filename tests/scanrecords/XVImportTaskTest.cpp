/*
 * Checks that an import task can be driven through either of its two base classes. The type
 * relations are verified at compile time; the rest runs a small task on a second thread, watches
 * it through one base and stops it through the other or the same one. Atomic flags carry the state
 * between the two threads, and the host waits for the running flag before it looks at progress.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>

#include "scanrecords/XVImportTask.h"

using namespace Velmora::Oravex::ImportExport;
using Velmora::Oravex::Foundation::XVIThreadWorker;
using Velmora::Oravex::Foundation::XVLongRunningProcess;

namespace {

static_assert(std::is_abstract_v<XVImportTask>);
static_assert(std::has_virtual_destructor_v<XVImportTask>);
static_assert(std::is_base_of_v<XVLongRunningProcess, XVImportTask>);
// is_base_of also accepts a private or ambiguous base. The reference bindings in the test below
// are what require both bases to be public and unambiguous.
static_assert(std::is_base_of_v<XVIThreadWorker, XVImportTask>);

// A task that works until it is cancelled, the way every task of the pipeline behaves.
class WaitingTask : public XVImportTask {
public:
    bool isCancelled() const override { return m_cancelled.load(); }
    int getProgress() const override { return m_running.load() ? 50 : 0; }
    int getTotalProgress() const override { return getProgress(); }
    std::uint64_t getRemainingTime() const override { return 0; }
    std::uint64_t getTotalRemainingTime() const override { return 0; }
    std::wstring getProgressString() override { return L"waiting"; }
    std::wstring getDialogTitle() override { return L"Waiting task"; }
    void cancel() override { m_cancelled.store(true); }
    void startLongRunningProcess() override {}
    // Blocks the calling thread until cancel() is called, so it must run on a thread of its own.
    // The cancel flag is never cleared, so one object serves for one run.
    void start() override
    {
        m_running.store(true);
        while (!m_cancelled.load())
            std::this_thread::yield();
        m_running.store(false);
        // Set last, so finished() implies that the loop has ended and running() is already false.
        m_finished.store(true);
    }
    void stop() override { cancel(); }

    bool running() const { return m_running.load(); }
    bool finished() const { return m_finished.load(); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finished{false};
};

TEST(XVImportTask, HostRunsThroughTheWorkerBaseAndStopsThroughEitherBase)
{
    // A host holds a task by its two bases; both must reach the same object.
    for (bool stopThroughWorker : {true, false}) {
        // A fresh task for each pass, because the cancel flag of the previous one stays set and
        // would end start() at once.
        WaitingTask task;
        XVIThreadWorker& worker = task;
        XVLongRunningProcess& process = task;
        XVImportTask* current = &task;

        std::thread thread([&] { worker.start(); });
        // Without this wait the main thread could read progress before start() has set the running
        // flag and get 0 instead of 50.
        while (!task.running())
            std::this_thread::yield();
        // These are EXPECT and not ASSERT for a reason: returning early would destroy a joinable
        // std::thread, which terminates the program.
        EXPECT_EQ(process.getProgress(), 50);
        EXPECT_EQ(current->getDialogTitle(), L"Waiting task");
        EXPECT_FALSE(process.isCancelled());

        if (stopThroughWorker)
            worker.stop();
        else
            process.cancel();
        // The thread uses task by reference, so it must end before task goes out of scope. The
        // join also makes the finished flag certain to be set.
        thread.join();
        EXPECT_TRUE(task.finished());
        EXPECT_TRUE(current->isCancelled());
    }
}

} // namespace
