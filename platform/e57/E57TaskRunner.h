#pragma once
// How the E57 reader shares out work it can do side by side (the fields of a block, the page
// checksums of a stretch of packets): a caller-supplied function that runs task(0) ..
// task(count - 1), on as many threads as it likes, and returns once every one has run. The
// reader's tasks catch their own exceptions; without a runner they run one after another.

#include <cstddef>
#include <functional>

namespace Velmora::Oravex::E57 {

using TaskRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

} // namespace Velmora::Oravex::E57
