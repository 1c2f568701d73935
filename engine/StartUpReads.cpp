/*
 * Reads message counts and member lists ahead of time on two threads and hands each result over at
 * most once. The counting thread writes only counts_ and the list thread only lists_, so no lock
 * is needed: a Take joins the thread concerned before it looks at the result. File stamps are
 * compared around the read and again at the Take, and any difference discards the result.
 */
#include "engine/StartUpReads.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/Files.h"
#include "platform/WorkerThread.h"
#include "store/ListFile.h"
#include "store/MemberLists.h"

namespace lorrow {

namespace {

constexpr MessageKind kKinds[] = {MessageKind::Master, MessageKind::Command, MessageKind::Digest,
                                  MessageKind::Private};
// The order fixes the index into lists_: 0 is the member list, 1 the digest list, and ReadLists
// picks the decoder by that index.
const char* const kListFiles[] = {kListFileName, kDigestFileName};

size_t IndexOf(MessageKind kind) {
    // Indexes counts_ unchecked, so the value of each kind must stay below its size of 4.
    return static_cast<size_t>(kind);
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool CStartUpReads::CStamp::operator==(const CStamp& other) const {
    // The change time catches a rewrite that keeps the size and sets the modification time back.
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

CStartUpReads::CStamp CStartUpReads::StampOf(const char* name) {
    struct stat status {};
    if (::stat(ResolveName(name).c_str(), &status) != 0) {
        // Any failure of stat gives the default stamp, so two looks at a missing file compare
        // equal and its count can still be handed over.
        return {};
    }
    return CStamp{true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

CStartUpReads::~CStartUpReads() {
    // The workers write into this object, and destroying a std::thread that is still joinable ends
    // the program.
    Wait();
}

void CStartUpReads::Wait() {
    Join(counter_);
    Join(reader_);
}

void CStartUpReads::Join(std::thread& worker) {
    if (worker.joinable()) {
        worker.join();
    }
}

void CStartUpReads::Begin() {
    // What does not start is read by the start-up itself.
    StartWorkerThread(counter_, [this] { CountAll(); });
    StartWorkerThread(reader_, [this] { ReadLists(); });
}

void CStartUpReads::CountAll() {
    try {
        for (MessageKind kind : kKinds) {
            const char* file = KindInfo(kind).file;
            CStamp before = StampOf(file);
            long long count = CountMessages(file, kCountMark);
            // A count of a file that changed while it was read stands for no
            // state of the file.
            if (StampOf(file) == before) {
                counts_[IndexOf(kind)] = CCount{true, before, count};
            }
        }
    } catch (const std::bad_alloc&) {
        // The start-up counts what is left itself.
    }
}

void CStartUpReads::ReadLists() {
    try {
        for (size_t index = 0; index < lists_.size(); ++index) {
            const char* file = kListFiles[index];
            CStamp before = StampOf(file);
            CMemberList list;
            CDigestList digest;
            CMembers& into = index == 0 ? static_cast<CMembers&>(list) : digest;
            std::string error;
            int reason = 0;
            if (!before.exists || !ReadListFile(file, into, error, &reason) || !(StampOf(file) == before)) {
                continue;
            }
            CList& result = lists_[index];
            // Copied before the move below, which empties the source. `ready` is set last, so a
            // copy that runs out of memory leaves the entry unused.
            result.base = into.members;
            result.members = std::move(into.members);
            result.stamp = before;
            result.ready = true;
        }
    } catch (const std::bad_alloc&) {
        // The start-up reads the lists itself and tells what it finds.
    }
}

std::optional<long long> CStartUpReads::TakeCount(MessageKind kind) {
    Join(counter_);
    CCount& result = counts_[IndexOf(kind)];
    if (!result.ready) {
        return std::nullopt;
    }
    // Cleared before the stamp is compared, so a stale result is also used up.
    result.ready = false;
    if (!(StampOf(KindInfo(kind).file) == result.stamp)) {
        return std::nullopt;
    }
    return result.count;
}

bool CStartUpReads::TakeList(const char* file, std::vector<CMember>& members, std::vector<CMember>& base) {
    Join(reader_);
    for (size_t index = 0; index < lists_.size(); ++index) {
        CList& result = lists_[index];
        if (std::strcmp(file, kListFiles[index]) != 0 || !result.ready) {
            continue;
        }
        result.ready = false;
        if (!(StampOf(file) == result.stamp)) {
            return false;
        }
        members = std::move(result.members);
        base = std::move(result.base);
        return true;
    }
    return false;
}

}  // namespace lorrow
