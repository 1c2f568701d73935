// CMessageStore - the four message files and their counters.
//
// A message file is a sequence of records, each the separator "\r\n<LRW>\r\n"
// followed by the message text, raw bytes, no length and no terminator. The
// counters live in the settings copy and in section "Current" of Lorrow.ini;
// a set or a recount is stored at once, the appends of a check-mail cycle
// when the cycle commits.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/EngineContext.h"
#include "platform/Files.h"
#include "platform/PendingWrites.h"

namespace lorrow {

enum class MessageKind { Master, Command, Digest, Private };

inline constexpr std::string_view kRecordSeparator = "\r\n<LRW>\r\n";
// The mark a recount looks for: the middle of the separator.
inline constexpr std::string_view kCountMark = "<LRW>";

struct CMessageKindInfo {
    MessageKind kind;
    const char* tag;      // "MASTER", "COMMAND", "DIGEST", "PRIVATE"
    const char* file;     // "LRWMsg.dat", "LRWCmd.dat", "LRWDgst.dat", "LRWPrivate.dat"
    const char* counter;  // key in section "Current"
};

const CMessageKindInfo& KindInfo(MessageKind kind);

// CountMessages - occurrences of `separator` in the file, except one at the
// very start or right after the previous one; -1 when the file cannot be
// opened (or a read fails). Streams the file in constant memory.
long long CountMessages(const std::string& file, std::string_view separator);
// The same with a chosen read size (bytes per read, at least 1), so that tests
// can place a separator across the boundary between two reads. Memory use is
// the read size plus the separator's length.
long long CountMessages(const std::string& file, std::string_view separator, size_t readBytes);
inline constexpr size_t kCountReadBytes = 64 * 1024;

class CMessageStore : public CPendingWriter {
public:
    explicit CMessageStore(CEngineContext& context) : context_(context) {}
    ~CMessageStore() override;
    CMessageStore(const CMessageStore&) = delete;
    CMessageStore& operator=(const CMessageStore&) = delete;

    // The counter of a kind in the settings copy.
    int& Counter(MessageKind kind);
    // SetCounter - sets and stores the counter ("Current" / its key).
    void SetCounter(MessageKind kind, int value);

    // AppendMessage - raises the counter in memory, refreshes the main
    // window (see HoldFilesOpen), then appends one record without a sync:
    // the check-mail cycle syncs and stores the counters at its commit point. On failure the
    // timed box shows "File <name> could not be opened " / " could not be
    // created ", a half-written record is cut back out, and the counter
    // stays raised.
    bool AppendMessage(MessageKind kind, std::string_view text);
    // ForgetRaised - no counter counts as raised by an append any more (a
    // check-mail cycle begins).
    void ForgetRaised() { raised_ = 0; }
    // HoldFilesOpen - from now on, until CloseFiles (a cycle's commit or
    // rollback, which work on the files by name), each message file stays
    // open after its first append, so that an append costs one write; and
    // the main window's counts are shown when the program waits
    // (FlushPendingWrites), at most once per kRefreshInterval, as well as at
    // CloseFiles and before a failure is told. A cycle files a message in
    // well under a millisecond, and laying out the changed counts after each
    // append cost more than the appends; the window is painted only while
    // the program waits, and no more often than that. Files an earlier hold
    // left open are closed first.
    static constexpr std::chrono::milliseconds kRefreshInterval{15};
    void HoldFilesOpen();
    void CloseFiles();
    void FlushPending() override;
    // AnyRaised - an append raised a counter since ForgetRaised.
    bool AnyRaised() const { return raised_ != 0; }
    // WithRaisedCounters - the profile text `profileText` with every counter
    // that an append raised set to its present value: the cycle stores its
    // counters in one replacement of Lorrow.ini. A counter that only took
    // another value in memory (a recount that found no file, the main
    // window's fields read back) keeps what the file holds.
    std::string WithRaisedCounters(std::string_view profileText);
    static int CounterIn(const CSettings& settings, MessageKind kind);

    // RecountKind - the recount for a tag with the counter's present value:
    // stores a count above 0 that differs; returns the count (0 for a missing
    // or unreadable file, or a tag that names no kind).
    int RecountKind(std::string_view tag, int currentCount);

    // ReconcileCounts - recounts Private, Digest, Command and Master, in that
    // order, under the wait cursor, then refreshes the main window.
    void ReconcileCounts();
    // RecountAll - the same recount without the cursor and the refresh (the
    // start-up sequence). `counted`, when set, may give a kind's count as
    // CountMessages would (one made ahead on another thread); a kind it gives
    // nothing for is counted here.
    using CountGiver = std::function<std::optional<long long>(MessageKind)>;
    void RecountAll(const CountGiver& counted = {});

private:
    // StoreRecount - RecountKind with the count `counted` already made.
    int StoreRecount(const CMessageKindInfo& info, long long counted, int currentCount);
    // EndHold - closes the held files, without the refresh they owe.
    void EndHold();
    // RefreshOwed - the refresh the appends of a hold left out, now.
    void RefreshOwed();

    CEngineContext& context_;
    unsigned raised_ = 0;  // one bit per kind raised by AppendMessage
    bool holdOpen_ = false;
    bool refreshOwed_ = false;                           // an append's refresh waits for FlushPending
    std::chrono::steady_clock::time_point lastRefresh_;  // of the owed refreshes
    std::array<CAppendFile, 4> held_;                    // one per kind, by MessageKind
};

}  // namespace lorrow
