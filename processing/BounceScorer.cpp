/*
 * Turns the failures gathered during a cycle into member status changes, warnings and a summary
 * for the owner. BeginCycle rereads the record and empties the notes, Note collects, and
 * ApplyCycle adds the stored refusals and goes over all notes twice: a post has to be known as a
 * list problem before its failures may be scored. Score passes a member at the threshold on to
 * Disable; Warnings and OwnerSummary then work on the updated record. ApplyCycle changes memory
 * and the reply queue and leaves saving to its caller, while Reenable writes the record itself. An
 * unusable record switches ApplyCycle off altogether.
 */
#include "processing/BounceScorer.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "processing/ReplyPolicy.h"
#include "store/MemberAddress.h"
#include "store/MemberIndex.h"

namespace lorrow {

namespace {

// Disable also starts this pause, so a member disabled on day 100 is first warned on day 107, and
// removal waits as long after the last warning.
constexpr long kWarningPause = 7;  // days between two warnings
// A post first reported on day 100 still adds up on day 101 and is dropped on day 102, when the
// difference reaches 2.
constexpr long kPostWindow = 2;    // days a post's failures are added up

// Folds the letters A to Z and leaves other bytes alone, whatever the locale. The result serves as
// a set key, so one address written in two ways counts once for a post.
std::string LowerAddress(const std::string& address) {
    std::string lower = address;
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lower;
}

// Compares the text, not the pointer, because Warnings passes the characters of a std::string and
// not the constant. A name other than kBounceListName selects the digest counter.
int& CounterOf(CEngineContext& context, const char* list) {
    return std::string(list) == kBounceListName ? context.window.listMemberCount
                                                : context.window.digestMemberCount;
}

}  // namespace

// The record is cleared before the file is looked for, so a missing file leaves an empty, usable
// record and not the previous cycle's entries.
bool CBounceScorer::Load() {
    std::string text;
    int reason = 0;
    record_.Clear();
    if (!FileExists(kBounceFileName)) {
        usable_ = true;
        return true;
    }
    std::string why;
    if (!ReadWholeFile(kBounceFileName, text, &reason)) {
        why = "it cannot be read (reason " + std::to_string(reason) + ")";
    } else if (CBounceRecord::Decode(text, record_, why)) {
        usable_ = true;
        reported_ = false;
        return true;
    }
    usable_ = false;
    // Load runs each cycle, so this flag keeps a lasting damage from being shown again each time.
    // A successful decode lowers it, and a later damage is then reported anew.
    if (!reported_) {
        reported_ = true;
        context_.LogAlways(std::string("The bounce record ") + kBounceFileName + " does not load (" + why +
                           "): it is kept as it is, and returned mail is filed but not scored until it is "
                           "repaired.");
        context_.ShowMessage(std::string("The bounce record ") + kBounceFileName + " does not load: " + why);
    }
    return false;
}

// Rereading the file discards scores that an earlier cycle computed but did not commit. The result
// of Load needs no test here, since ApplyCycle looks at usable_.
void CBounceScorer::BeginCycle() {
    Load();
    notes_.clear();
    hadRefusals_ = false;
    problemsToday_.clear();
    disabledToday_.clear();
}

// Stores one note per failed recipient, each with the notice's post ID, which may be empty.
// Whether the address is a member is decided later, in ApplyCycle.
void CBounceScorer::Note(const CBounceNotice& notice) {
    for (const CBounceRecipient& failed : notice.failed) {
        notes_.push_back(CNote{failed.address, failed.status, failed.cause, notice.postMessageId});
    }
}

// Writes day, tab, address and newline. ApplyCycle reads what follows the tab, so the refusal is
// scored on the day of the cycle that picks it up.
void CBounceScorer::NoteRefusal(const std::string& address) {
    std::string line = std::to_string(BounceDay(CurrentTime())) + "\t" + address + "\n";
    if (!AppendToFile(kBounceRefusalsFile, line)) {
        context_.Log("Unable to note the refusal of " + address + " in " + kBounceRefusalsFile + ".");
    }
}

void CBounceScorer::ApplyCycle() {
    // Leaving before the refusals are read keeps HadRefusals false, so they stay in their file for
    // a cycle with a usable record.
    if (!usable_) {
        return;
    }
    const long today = BounceDay(CurrentTime());
    std::string refusals;
    if (FileExists(kBounceRefusalsFile) && ReadWholeFile(kBounceRefusalsFile, refusals)) {
        hadRefusals_ = true;
        size_t start = 0;
        while (start < refusals.size()) {
            size_t end = refusals.find('\n', start);
            // A last line without a newline is taken up to the end of the text, and `start` then
            // moves to the end so that the loop stops.
            std::string line =
                refusals.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? refusals.size() : end + 1;
            size_t tab = line.find('\t');
            // A line without a tab or with an invalid address is skipped. A refusal carries no
            // post ID, so it never counts towards a post's 30% share and goes straight to the
            // member's own score.
            if (tab != std::string::npos && IsMemberAddress(line.substr(tab + 1))) {
                notes_.push_back(CNote{line.substr(tab + 1), "5.0.0", BounceCause::Member, {}});
            }
        }
    }
    // Posts older than the window no longer add up.
    std::vector<CPostFailures> recent;
    for (CPostFailures& post : record_.posts) {
        if (today - post.firstDay < kPostWindow) {
            recent.push_back(std::move(post));
        }
    }
    record_.posts = std::move(recent);

    // The index gives positions in `members`. They hold through both passes because scoring
    // changes a status but neither adds nor erases members; Warnings, which erases, runs after the
    // last lookup.
    struct CList {
        const char* name;
        CMembers& members;
        CMemberIndex index;
    };
    CList lists[] = {{kBounceListName, lists_.list, CMemberIndex(lists_.list)},
                     {kBounceDigestName, lists_.digest, CMemberIndex(lists_.digest)}};
    // True for a member of either list, whatever its status. A damaged list is passed over, so its
    // members are not scored on incomplete data.
    auto isMember = [&](const std::string& address) {
        for (CList& list : lists) {
            if (!lists_.IsDamaged(list.members) && list.index.Find(address) >= 0) {
                return true;
            }
        }
        return false;
    };
    // First pass: the share of each post's recipients that failed. Looked
    // up by hash, so a cycle's cost grows with its notices, not their square.
    const int receiving = CountWithRight(lists_.list, Right::Receive);
    // postAt maps a message ID to a position that is valid in both record_.posts and
    // postAddresses, so the two vectors must grow together.
    std::unordered_map<std::string, size_t> postAt;
    std::vector<std::unordered_set<std::string>> postAddresses;
    for (size_t i = 0; i < record_.posts.size(); ++i) {
        postAt.emplace(record_.posts[i].messageId, i);
        postAddresses.emplace_back();
        for (const std::string& a : record_.posts[i].addresses) {
            postAddresses.back().insert(LowerAddress(a));
        }
    }
    for (const CNote& note : notes_) {
        if (note.messageId.empty() || !isMember(note.address)) {
            continue;
        }
        // The current size is the position a new post will get; for a known ID emplace changes
        // nothing and returns the position already stored.
        auto [found, added] = postAt.emplace(note.messageId, record_.posts.size());
        if (added) {
            record_.posts.push_back(CPostFailures{note.messageId, today, receiving, false, {}});
            postAddresses.emplace_back();
        }
        CPostFailures& post = record_.posts[found->second];
        if (postAddresses[found->second].insert(LowerAddress(note.address)).second) {
            post.addresses.push_back(note.address);
        }
        // Whole numbers avoid rounding: with 10 recipients, 3 failures give 30 > 30, no problem,
        // and 4 give 40 > 30, a problem. A recipient count of 0 proves nothing and is left out.
        // The flag makes a post be reported once.
        if (!post.problem && post.recipients > 0 &&
            post.addresses.size() * 10 > static_cast<size_t>(post.recipients) * 3) {
            post.problem = true;
            ListProblem("more than 30% of the recipients of " + note.messageId + " failed (" +
                            std::to_string(post.addresses.size()) + " of " + std::to_string(post.recipients) +
                            ")",
                        today);
        }
    }
    // Second pass: the members' own failures.
    for (const CNote& note : notes_) {
        if (!isMember(note.address)) {
            continue;  // only members count
        }
        // Tested before the post is looked up: such a status blames the list even when few
        // recipients failed. The first pass has still counted the address towards the post's
        // share.
        if (note.cause == BounceCause::ListProblem) {
            ListProblem(note.address + " refused it with status " + note.status, today);
            continue;
        }
        // Without a post ID there is no share to judge by, so the failure is scored as the
        // member's own.
        auto post = note.messageId.empty() ? postAt.end() : postAt.find(note.messageId);
        if (post != postAt.end() && record_.posts[post->second].problem) {
            context_.Log("Bounce of " + note.address + " (" + note.status +
                         ") not scored: a list problem for " + note.messageId + ".");
            continue;
        }
        // A member of both lists is scored in each, under separate entries, so one list can reach
        // the threshold before the other.
        for (CList& list : lists) {
            int at = lists_.IsDamaged(list.members) ? -1 : list.index.Find(note.address);
            if (at >= 0) {
                Score(list.name, list.members.members[static_cast<size_t>(at)], note.status, today);
            }
        }
    }
    notes_.clear();
    // A score goes back to 0 when no bounce came for the stale days.
    const long stale = context_.settings.bounceStaleDays;
    // Disabled entries stay however old they are, because they hold the status that Restore gives
    // back. With 30 stale days, a last bounce on day 100 is forgotten on day 131, not on day 130.
    record_.RemoveIf(
        [&](const CBounceEntry& entry) { return entry.disabledDay == 0 && today - entry.lastDay > stale; });
    Warnings(today);
    OwnerSummary(today);
}

// Counts days with bounces, not bounces. With a threshold of 3, failures on days 100, 101, 101 and
// 103 give scores 1, 2, 2 and 3, and the member is disabled on day 103.
void CBounceScorer::Score(const char* list, CMember& member, const std::string& status, long today) {
    CBounceEntry& entry = record_.Get(list, member.address);
    if (entry.disabledDay != 0 || entry.lastDay == today) {
        return;  // at most once a day; a disabled member has no more to lose
    }
    // ApplyCycle removes stale entries after scoring, so a bounce that follows a long gap still
    // finds the old score and has to reset it here.
    if (entry.lastDay != 0 && today - entry.lastDay > context_.settings.bounceStaleDays) {
        entry.score = 0;
    }
    if (entry.score == 0) {
        entry.firstDay = today;
    }
    ++entry.score;
    entry.lastDay = today;
    context_.LogAlways("Bounce scored for " + member.address + " (" + list + ", status " + status +
                       "): score " + std::to_string(entry.score) + " of " +
                       std::to_string(context_.settings.bounceThreshold) + ".");
    // Not a test for equality: a member whose status Disable leaves alone goes on counting, and a
    // lowered threshold takes effect at the next bounce.
    if (entry.score >= context_.settings.bounceThreshold) {
        Disable(list, member, entry, today);
    }
}

// Takes away receiving and keeps the right to post where there was one. The member counter falls
// for "Active RO" alone, since "Active PO" still counts as active.
void CBounceScorer::Disable(const char* list, CMember& member, CBounceEntry& entry, long today) {
    const std::string before = member.status;
    std::string after;
    if (before == kStatusActive) {
        after = kStatusPostOnly;
    } else if (before == kStatusReceiveOnly) {
        after = kStatusInactive;
        --CounterOf(context_, list);
    } else {
        // The entry stays undisabled here, so this member gets neither the bounce mail nor
        // warnings.
        return;  // it receives nothing already
    }
    member.status = after;
    entry.keptStatus = before;
    entry.disabledDay = today;
    entry.warnings = 0;
    // The mail queued below is not counted as a warning. With 3 warnings, a member disabled on day
    // 100 is warned on days 107, 114 and 121 and may be removed from day 128.
    entry.lastWarningDay = today;
    context_.LogAlways("Bounce: " + member.address + " (" + list + ") stops receiving after " +
                       std::to_string(entry.score) + " days of bounces: \"" + before + "\" -> \"" + after +
                       "\".");
    disabledToday_.push_back(member.address + " (" + list + ")");
    Queue(member.address, kBounceReplyFile, "Your list mail bounces");
}

void CBounceScorer::Warnings(long today) {
    const CSettings& settings = context_.settings;
    // Removals are collected first, because taking entries out of the record would disturb the
    // loop that walks it.
    std::vector<std::pair<std::string, std::string>> removals;
    for (const CBounceEntry& e : record_.Entries()) {
        CBounceEntry& entry = *record_.Find(e.list, e.address);
        if (entry.disabledDay == 0 || today - entry.lastWarningDay < kWarningPause) {
            continue;
        }
        if (entry.warnings < settings.bounceWarnings) {
            ++entry.warnings;
            entry.lastWarningDay = today;
            Queue(entry.address, kBounceReplyFile, "Your list mail bounces");
        } else if (settings.bounceRemove != 0) {
            // With removal switched off, the entry stays disabled and no further warning follows.
            removals.emplace_back(entry.list, entry.address);
        }
    }
    for (const auto& [list, address] : removals) {
        CMembers& members = list == kBounceListName ? static_cast<CMembers&>(lists_.list) : lists_.digest;
        if (lists_.IsDamaged(members)) {
            // The entry is kept, so the removal is tried again in a later cycle once the list
            // loads.
            continue;
        }
        CMember* member = FindMember(members, address);
        if (member != nullptr) {
            // Done before the erase, which invalidates `member`. A former "Active RO" member is
            // "InActive" by now and was already taken off the counter by Disable.
            if (StatusGrants(member->status, Right::Any)) {
                --CounterOf(context_, list.c_str());
            }
            members.members.erase(members.members.begin() + (member - members.members.data()));
            context_.LogAlways("Bounce: " + address + " (" + list + ") removed after the last warning.");
        }
        record_.Remove(list, address);
    }
}

// Each problem is logged and kept for the owner's summary, but the message is shown for the first
// one of the day. That day is kept in the record, not in the cycle's own state.
void CBounceScorer::ListProblem(const std::string& reason, long today) {
    context_.LogAlways("List problem, nobody scored: " + reason + ".");
    problemsToday_.push_back(reason);
    if (record_.problemWarningDay != today) {
        record_.problemWarningDay = today;
        context_.ShowMessage("the list's mail is being refused: " + reason);
    }
}

// Lists all members still held back, not just today's, followed by this cycle's list problems. An
// owner address equal to the list's own gets nothing, as the mail would come back to the list.
void CBounceScorer::OwnerSummary(long today) {
    const CSettings& settings = context_.settings;
    const std::string& owner = settings.ownerAddress;
    if (owner.empty() || record_.ownerSummaryDay == today || SameAddress(owner, settings.emailAddress)) {
        return;
    }
    std::string text;
    for (const CBounceEntry& entry : record_.Entries()) {
        if (entry.disabledDay != 0) {
            text += "Not receiving since " + BounceDayText(entry.disabledDay) + ": " + entry.address + " (" +
                    entry.list + ", was \"" + entry.keptStatus + "\")\r\n";
        }
    }
    for (const std::string& problem : problemsToday_) {
        text += "List problem: " + problem + "\r\n";
    }
    // The day is not marked when there is nothing to tell, so a later cycle of the same day can
    // still send its summary.
    if (text.empty()) {
        return;
    }
    record_.ownerSummaryDay = today;
    Queue(owner, kOwnerSummaryFile, "Bounces of " + settings.listName, text + "\r\n");
}

// NoReplyReason returns null when mail may go out. A refusal is logged and not passed back, so
// callers count the warning or mark the day either way.
void CBounceScorer::Queue(const std::string& recipient, const std::string& bodyFile,
                          const std::string& subject, const std::string& preamble) {
    if (const char* reason = NoReplyReason(recipient, context_.settings)) {
        context_.Log("No mail \"" + subject + "\" to " + recipient + ": " + reason + ".");
        return;
    }
    replies_.push_back(OutgoingItem{kReply, recipient, bodyFile, subject, preamble});
}

bool CBounceScorer::IsDisabled(const char* list, const std::string& address) {
    CBounceEntry* entry = record_.Find(list, address);
    return entry != nullptr && entry->disabledDay != 0;
}

// An entry that is not disabled yet is dropped as well, which sets the score back to 0, but the
// result is false because no status was given back.
bool CBounceScorer::Restore(const char* list, CMember& member) {
    CBounceEntry* entry = record_.Find(list, member.address);
    if (entry == nullptr || entry->disabledDay == 0) {
        if (entry != nullptr) {
            record_.Remove(list, member.address);
        }
        return false;
    }
    const std::string before = member.status;
    // A ban set while the member was held back outlasts the restore; the entry is forgotten all
    // the same.
    if (!entry->keptStatus.empty() && before != kStatusBanned) {
        member.status = entry->keptStatus;
    }
    // From "InActive" to "Active RO" the member counts again; from "Active PO" to "Active" it was
    // counted throughout.
    if (!StatusGrants(before, Right::Any) && StatusGrants(member.status, Right::Any)) {
        ++CounterOf(context_, list);
    }
    context_.LogAlways("Bounce: " + member.address + " (" + list + ") receives again: \"" + before +
                       "\" -> \"" + member.status + "\".");
    record_.Remove(list, member.address);
    return true;
}

bool CBounceScorer::Reenable(const std::string& address) {
    if (!Load()) {
        return false;
    }
    bool any = false;
    struct {
        const char* name;
        CMembers& members;
    } lists[] = {{kBounceListName, lists_.list}, {kBounceDigestName, lists_.digest}};
    for (auto& list : lists) {
        CMember* member = lists_.IsDamaged(list.members) ? nullptr : FindMember(list.members, address);
        if (member != nullptr && Restore(list.name, *member)) {
            any = true;
        } else if (record_.Find(list.name, address) != nullptr) {
            // An entry for which no member was found has no status to give back; dropping it
            // counts as success.
            record_.Remove(list.name, address);
            any = true;
        }
    }
    if (!any) {
        context_.ShowMessage(address + " is not held back by bounces.");
        return false;
    }
    int reason = 0;
    if (!ReplaceFileAtomically(kBounceFileName, record_.Encode(), &reason)) {
        context_.ShowMessage(std::string("Unable to write ") + kBounceFileName + ": " +
                             std::to_string(reason));
        return false;
    }
    return true;
}

}  // namespace lorrow
