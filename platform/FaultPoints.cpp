#include "platform/FaultPoints.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>

namespace lorrow {

namespace {

testing::FaultHandler g_handler;
int g_passed = 0;
bool g_modelledSyncs = false;
bool g_modelDurability = false;
// Files changed since their last sync, with the bytes they had then.
std::map<std::string, std::string> g_unsynced;

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        return path;
    }
    return std::string(buffer) + "/" + path;
}

std::string BytesOf(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

void FaultPoint(FaultOp op, bool after, std::string_view what) {
    if (!g_handler) {
        return;
    }
    ++g_passed;
    g_handler(g_passed, op, after, what);
}

void NoteUnsyncedChange(const std::string& path) {
    if (!g_modelDurability) {
        return;
    }
    std::string key = Absolute(path);
    if (g_unsynced.count(key) == 0) {
        g_unsynced.emplace(key, BytesOf(key));
    }
}

void NoteSynced(const std::string& path) {
    if (g_modelDurability) {
        g_unsynced.erase(Absolute(path));
    }
}

void NoteSyncedAll() {
    g_unsynced.clear();
}

void NoteRenamed(const std::string& from, const std::string& to) {
    if (!g_modelDurability) {
        return;
    }
    std::string source = Absolute(from);
    std::string target = Absolute(to);
    g_unsynced.erase(target);
    auto found = g_unsynced.find(source);
    if (found != g_unsynced.end()) {
        g_unsynced.emplace(target, std::move(found->second));
        g_unsynced.erase(found);
    }
}

void NoteRemoved(const std::string& path) {
    if (g_modelDurability) {
        g_unsynced.erase(Absolute(path));
    }
}

bool FaultPointsArmed() {
    return static_cast<bool>(g_handler);
}

bool RealSyncs() {
    return !g_modelledSyncs;
}

namespace testing {

void SetModelledSyncs(bool modelled) {
    g_modelledSyncs = modelled;
}

void SetFaultHandler(FaultHandler handler, bool modelDurability) {
    g_handler = std::move(handler);
    g_modelDurability = g_handler && modelDurability;
    g_passed = 0;
    g_unsynced.clear();
}

int FaultPointsPassed() {
    return g_passed;
}

void DropUnsyncedData() {
    for (const auto& [path, bytes] : g_unsynced) {
        int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            continue;  // removed since: nothing to put back
        }
        for (size_t done = 0; done < bytes.size();) {
            ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<size_t>(written);
        }
        ::close(fd);
    }
    g_unsynced.clear();
}

const char* FaultOpName(FaultOp op) {
    switch (op) {
        case FaultOp::Write:
            return "write";
        case FaultOp::Sync:
            return "sync";
        case FaultOp::Rename:
            return "rename";
        case FaultOp::Truncate:
            return "truncate";
        case FaultOp::Remove:
            return "remove";
        case FaultOp::Send:
            break;
    }
    return "send";
}

}  // namespace testing

}  // namespace lorrow
