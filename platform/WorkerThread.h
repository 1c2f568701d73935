// StartWorkerThread - starts `work` on a thread of its own, made with every
// signal blocked: signals stay with the caller's thread, as they would
// without the worker. False, with `worker` untouched, when no thread can be
// had; the caller then does the work itself or goes without.
//
// The new thread starts on another core than the caller's. Left to the
// scheduler, a thread is made on its maker's core and waits there, behind
// the maker, for the next balancing tick (4 ms on common kernels) or shares
// the core with it: work meant to overlap the caller's would instead hold it
// up. Once running elsewhere, the worker may run on any core again.
#pragma once

#include <functional>
#include <thread>

namespace lorrow {

bool StartWorkerThread(std::thread& worker, std::function<void()> work);

}  // namespace lorrow
