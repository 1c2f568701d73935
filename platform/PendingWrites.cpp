#include "platform/PendingWrites.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lorrow {

namespace {

std::vector<CPendingWriter*>& Writers() {
    // Never destroyed: the exit handler may run after static destructors.
    static auto* writers = new std::vector<CPendingWriter*>;
    return *writers;
}

}  // namespace

void RegisterPendingWriter(CPendingWriter* writer) {
    static const bool atExit = std::atexit(FlushPendingWrites) == 0;
    (void)atExit;
    Writers().push_back(writer);
}

void UnregisterPendingWriter(CPendingWriter* writer) {
    auto& writers = Writers();
    writers.erase(std::remove(writers.begin(), writers.end(), writer), writers.end());
}

void FlushPendingWrites() {
    // By index: a writer's flush may register another (a window refreshed
    // by it), which must not upset the walk.
    auto& writers = Writers();
    for (size_t i = 0; i < writers.size(); ++i) {
        writers[i]->FlushPending();
    }
}

}  // namespace lorrow
