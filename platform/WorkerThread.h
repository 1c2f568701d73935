// StartWorkerThread - starts `work` on a thread of its own, made with every
// signal blocked: signals stay with the caller's thread, as they would
// without the worker. False, with `worker` untouched, when no thread can be
// had; the caller then does the work itself or goes without.
#pragma once

#include <functional>
#include <thread>

namespace lorrow {

bool StartWorkerThread(std::thread& worker, std::function<void()> work);

}  // namespace lorrow
