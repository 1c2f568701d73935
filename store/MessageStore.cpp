#include "store/MessageStore.h"

#include <fcntl.h>
#include <string.h>  // memmem
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Files.h"
#include "platform/Profile.h"

namespace lorrow {

namespace {

const CMessageKindInfo kKinds[] = {
    {MessageKind::Master, "MASTER", "LRWMsg.dat", "Master"},
    {MessageKind::Command, "COMMAND", "LRWCmd.dat", "Command"},
    {MessageKind::Digest, "DIGEST", "LRWDgst.dat", "Digest"},
    {MessageKind::Private, "PRIVATE", "LRWPrivate.dat", "Private"},
};

// The order of a recount: private, digest, command, master.
const MessageKind kRecountOrder[] = {MessageKind::Private, MessageKind::Digest, MessageKind::Command,
                                     MessageKind::Master};

const CMessageKindInfo* KindForTag(std::string_view tag) {
    for (const CMessageKindInfo& info : kKinds) {
        if (tag == info.tag) {
            return &info;
        }
    }
    return nullptr;
}

// FindMark - the offset of the first `mark` in [data, data + size), or npos.
// Filters 16 positions at a time on the mark's first and last byte (the
// well-known SIMD substring filter), so that text full of '<' costs little;
// only positions passing both tests are compared in full.
size_t FindMark(const char* data, size_t size, std::string_view mark) {
    const size_t length = mark.size();
    size_t at = 0;
#if defined(__SSE2__)
    if (length >= 2) {
        const __m128i first = _mm_set1_epi8(mark.front());
        const __m128i last = _mm_set1_epi8(mark.back());
        for (; at + length - 1 + 16 <= size; at += 16) {
            __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + length - 1));
            unsigned hits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last))));
            while (hits != 0) {
                size_t candidate = at + static_cast<size_t>(__builtin_ctz(hits));
                if (std::memcmp(data + candidate + 1, mark.data() + 1, length - 2) == 0) {
                    return candidate;
                }
                hits &= hits - 1;
            }
        }
    }
#endif
    if (size - at < length) {
        return std::string_view::npos;
    }
    const void* hit = ::memmem(data + at, size - at, mark.data(), length);
    return hit == nullptr ? std::string_view::npos
                          : static_cast<size_t>(static_cast<const char*>(hit) - data);
}

unsigned RaisedBit(MessageKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

// ReadSome - one read(2), retried on EINTR; -1 on error.
ssize_t ReadSome(int fd, char* into, size_t size) {
    for (;;) {
        ssize_t got = ::read(fd, into, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

}  // namespace

const CMessageKindInfo& KindInfo(MessageKind kind) {
    for (const CMessageKindInfo& info : kKinds) {
        if (info.kind == kind) {
            return info;
        }
    }
    return kKinds[0];
}

long long CountMessages(const std::string& file, std::string_view separator) {
    return CountMessages(file, separator, kCountReadBytes);
}

// The count follows the rule of the original whole-file search: occurrences
// are found left to right without overlap, and one that starts exactly where
// the previous one ended (or at the start of the file) is not counted. Here
// the file streams through a fixed buffer instead; the last length-1 bytes
// of each read stay in the buffer so that a separator split between two reads
// is still found, and positions are kept as file offsets so the "right after
// the previous one" test holds across reads.
long long CountMessages(const std::string& file, std::string_view separator, size_t readBytes) {
    int fd = ::open(ResolveName(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (separator.empty()) {
        ::close(fd);
        return 0;  // an empty separator is always found at position 0
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    readBytes = std::max<size_t>(readBytes, 1);
    const size_t length = separator.size();
    std::vector<char> buffer(length - 1 + readBytes);
    size_t kept = 0;             // bytes carried over from the previous read
    long long bufferOffset = 0;  // file offset of buffer[0]
    long long previousEnd = 0;   // file offset just after the last occurrence
    long long count = 0;
    for (;;) {
        ssize_t got = ReadSome(fd, buffer.data() + kept, readBytes);
        if (got < 0) {
            ::close(fd);
            return -1;
        }
        if (got == 0) {
            break;
        }
        size_t have = kept + static_cast<size_t>(got);
        size_t from = 0;
        while (have - from >= length) {
            size_t found = FindMark(buffer.data() + from, have - from, separator);
            if (found == std::string_view::npos) {
                break;
            }
            size_t at = from + found;
            if (bufferOffset + static_cast<long long>(at) != previousEnd) {
                ++count;
            }
            previousEnd = bufferOffset + static_cast<long long>(at + length);
            from = at + length;
        }
        // Keep what could still begin a separator, but nothing already
        // consumed by an occurrence (matches never overlap).
        size_t keepFrom = std::max(from, have > length - 1 ? have - (length - 1) : 0);
        kept = have - keepFrom;
        std::memmove(buffer.data(), buffer.data() + keepFrom, kept);
        bufferOffset += static_cast<long long>(keepFrom);
    }
    ::close(fd);
    return count;
}

int& CMessageStore::Counter(MessageKind kind) {
    CSettings& s = context_.settings;
    switch (kind) {
        case MessageKind::Master:
            return s.masterCount;
        case MessageKind::Command:
            return s.commandCount;
        case MessageKind::Digest:
            return s.digestCount;
        case MessageKind::Private:
            break;
    }
    return s.privateCount;
}

void CMessageStore::SetCounter(MessageKind kind, int value) {
    Counter(kind) = value;
    // A failed write is not reported: the engine goes on with its own value.
    ProfileWriteInt(context_.configPath, kCurrentSection, KindInfo(kind).counter, value);
}

bool CMessageStore::AppendMessage(MessageKind kind, std::string_view text) {
    const CMessageKindInfo& info = KindInfo(kind);
    int& counter = Counter(kind);
    if (counter < INT_MAX) {
        ++counter;
    }
    raised_ |= RaisedBit(kind);
    if (holdOpen_) {
        refreshOwed_ = true;
    } else {
        context_.ui.RefreshFields();
    }

    // One write of separator and text, not synced: the check-mail cycle
    // syncs every file it changed once, at its commit point, before the
    // server may delete the message.
    std::string record;
    record.reserve(kRecordSeparator.size() + text.size());
    record.append(kRecordSeparator);
    record.append(text);
    // The size before comes from the open file: no look-up by name per
    // record.
    bool created = false;
    long long sizeBefore = -1;
    if (holdOpen_ ? held_[static_cast<size_t>(kind)].Append(info.file, record, &created, nullptr, &sizeBefore)
                  : AppendToFile(info.file, record, &created, nullptr, &sizeBefore)) {
        return true;
    }
    // A write that failed part-way (a full disk) would leave half a record
    // that later counts and reads as a message; take it back out.
    bool existed = !created && (sizeBefore >= 0 || FileExists(info.file));
    if (created) {
        RemoveFile(info.file);
    } else if (sizeBefore >= 0) {
        TruncateFile(info.file, sizeBefore);
    }
    RefreshOwed();  // the window shows the count the box speaks of
    context_.ShowMessage(std::string("File ") + info.file +
                         (existed ? " could not be opened " : " could not be created "));
    return false;
}

CMessageStore::~CMessageStore() {
    EndHold();
}

void CMessageStore::HoldFilesOpen() {
    CloseFiles();
    lastRefresh_ = {};
    holdOpen_ = true;
    RegisterPendingWriter(this);
}

void CMessageStore::EndHold() {
    if (holdOpen_) {
        UnregisterPendingWriter(this);
        holdOpen_ = false;
    }
    for (CAppendFile& file : held_) {
        file.Close();
    }
}

void CMessageStore::CloseFiles() {
    EndHold();
    RefreshOwed();
}

void CMessageStore::RefreshOwed() {
    if (refreshOwed_) {
        refreshOwed_ = false;
        lastRefresh_ = std::chrono::steady_clock::now();
        context_.ui.RefreshFields();
    }
}

void CMessageStore::FlushPending() {
    if (refreshOwed_ && std::chrono::steady_clock::now() - lastRefresh_ >= kRefreshInterval) {
        RefreshOwed();
    }
}

std::string CMessageStore::WithRaisedCounters(std::string_view profileText) {
    std::string text(profileText);
    for (const CMessageKindInfo& info : kKinds) {
        if ((raised_ & RaisedBit(info.kind)) != 0) {
            text = ProfileUpdate(text, kCurrentSection, info.counter, std::to_string(Counter(info.kind)));
        }
    }
    return text;
}

int CMessageStore::CounterIn(const CSettings& settings, MessageKind kind) {
    switch (kind) {
        case MessageKind::Master:
            return settings.masterCount;
        case MessageKind::Command:
            return settings.commandCount;
        case MessageKind::Digest:
            return settings.digestCount;
        case MessageKind::Private:
            break;
    }
    return settings.privateCount;
}

int CMessageStore::RecountKind(std::string_view tag, int currentCount) {
    const CMessageKindInfo* info = KindForTag(tag);
    if (info == nullptr) {
        return 0;
    }
    return StoreRecount(*info, CountMessages(info->file, kCountMark), currentCount);
}

int CMessageStore::StoreRecount(const CMessageKindInfo& info, long long counted, int currentCount) {
    if (counted < 0) {
        return 0;
    }
    int count = counted > INT_MAX ? INT_MAX : static_cast<int>(counted);
    // A count of 0 is not stored: the file keeps the old value until the
    // operator sets one.
    if (count > 0 && count != currentCount) {
        ProfileWriteInt(context_.configPath, kCurrentSection, info.counter, count);
    }
    return count;
}

void CMessageStore::RecountAll(const CountGiver& counted) {
    for (MessageKind kind : kRecountOrder) {
        int& counter = Counter(kind);
        std::optional<long long> given = counted ? counted(kind) : std::nullopt;
        counter =
            given ? StoreRecount(KindInfo(kind), *given, counter) : RecountKind(KindInfo(kind).tag, counter);
    }
}

void CMessageStore::ReconcileCounts() {
    context_.ui.BeginWaitCursor();
    RecountAll();
    context_.ui.RefreshFields();
    context_.ui.EndWaitCursor();
}

}  // namespace lorrow
