#pragma once
// Removes temporary files on the TBB workers, a few per task, while the caller goes on (freeing
// a large file's pages takes a while). Paths are collected with add and handed out in batches;
// every removal has ended when the object is destroyed. A file that cannot be removed is left
// to the temporary folder's clean-up.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <tbb/task_group.h>

#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

class TempFileRemovals {
public:
    // Files removed by one task.
    static constexpr std::size_t kBatch = 4;

    TempFileRemovals() = default;
    TempFileRemovals(const TempFileRemovals&) = delete;
    TempFileRemovals& operator=(const TempFileRemovals&) = delete;
    ~TempFileRemovals() { mGroup.wait(); }

    // Collects a path; a full batch is handed to the workers at once.
    void add(std::wstring path)
    {
        mPending.push_back(std::move(path));
        if (mPending.size() >= kBatch)
            flush();
    }

    // Hands the collected paths to the workers.
    void flush()
    {
        if (mPending.empty())
            return;
        mGroup.run([paths = std::move(mPending)] {
            try {
                for (const std::wstring& path : paths)
                    Foundation::XVFileSystem::remove(path);
            } catch (...) {
            }
        });
        mPending.clear();
    }

private:
    tbb::task_group mGroup;
    std::vector<std::wstring> mPending;
};

} // namespace Velmora::Oravex::ImportExport
