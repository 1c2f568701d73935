/*
 * Brackets a check-mail cycle so that its file and memory changes either all count or are all
 * undone. Begin settles an interrupted cycle, copies the memory state and opens the journal; the
 * cycle then runs between it and Commit or RollBack. Commit merges lists saved elsewhere, stages
 * the new file contents, syncs, writes the commit record and puts the files in place; a failure
 * before that record goes to RollBack, which undoes the files and then the memory. After a commit,
 * ReplySent and DropReplies shrink the waiting queue and its file together, removing moderation
 * mail bodies that no queued reply names.
 */
#include "engine/CycleTransaction.h"

#include <sys/stat.h>

#include "engine/ListMerge.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "store/ListFile.h"
#include "store/PendingFile.h"

namespace lorrow {

namespace {

// Begin journals the files of these kinds and RestoreMemory resets their counters. A kind left out
// here would keep its appended messages and its raised counter after a rollback.
constexpr MessageKind kAllKinds[] = {MessageKind::Master, MessageKind::Command, MessageKind::Digest,
                                     MessageKind::Private};

// Blank lines are skipped and a last line without a newline still counts: "a\n\nb" gives {a, b}. A
// file that cannot be read gives an empty set, the same as no ids handled.
std::set<std::string> ReadIds(const std::string& file) {
    std::set<std::string> ids;
    std::string text;
    if (!ReadWholeFile(file, text)) {
        return ids;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string id = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!id.empty()) {
            ids.insert(id);
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return ids;
}

// ModeOf - the permission bits of an existing file, else `otherwise`.
unsigned ModeOf(const std::string& file, unsigned otherwise) {
    struct stat st;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
    // a regular file's 0100640 becomes 0640. A replaced file thus keeps the mode its owner gave
    // it.
    return ::stat(ResolveName(file).c_str(), &st) == 0 ? (st.st_mode & 07777) : otherwise;
}

}  // namespace

// Works from the journal on disk alone, through a journal object of its own, so it needs no
// transaction and can run at start-up. The commit record decides the direction: with it the staged
// files go forward, without it the files go back.
std::string CCycleTransaction::Recover() {
    CCycleJournal journal;
    if (!journal.Load()) {
        return {};
    }
    if (journal.Committed()) {
        if (!journal.Apply()) {
            return "Could not finish the commit of a check-mail cycle that was interrupted; it is tried "
                   "again "
                   "before the next check.";
        }
        return "Finished the commit of a check-mail cycle that was interrupted.";
    }
    std::vector<std::string> notes;
    int undone = journal.RollBack(&notes);
    std::string text = "Rolled back a check-mail cycle that was interrupted: " + std::to_string(undone) +
                       " file(s) put back as they were before it.";
    for (const std::string& note : notes) {
        text += "\n" + note;
    }
    return text;
}

bool CCycleTransaction::Begin() {
    if (std::string recovered = Recover(); !recovered.empty()) {
        context_.LogAlways(recovered);
    }
    // Recover has just run, so a journal that still exists here means its work did not finish.
    if (FileExists(kJournalFile)) {
        // A commit that could not be finished: its staged files must not be
        // written over by a new cycle.
        context_.ShowMessage(std::string("The files of an earlier mail check could not be put in place (") +
                             kJournalFile + ").\nThe mail check did not start.");
        return false;
    }
    // The whole settings are copied, but RestoreMemory takes just the message counters out of
    // them, so other settings are not reset by a rollback.
    countersBefore_ = context_.settings;
    // From here on a list file that differs from this stamp counts as saved by another program,
    // which MergeOtherSaves looks for at the commit.
    listStamp_.Take();
    messages_.ForgetRaised();
    listBefore_ = lists_.list.members;
    digestBefore_ = lists_.digest.members;
    listFileNewBefore_ = lists_.listFileNew;
    digestFileNewBefore_ = lists_.digestFileNew;
    listMemberCountBefore_ = context_.window.listMemberCount;
    digestMemberCountBefore_ = context_.window.digestMemberCount;
    handledIds_ = ReadIds(kHandledIdsFile);
    std::string replies;
    waitingReplies_ = ReadWholeFile(kWaitingRepliesFile, replies) ? DecodeQueue(replies) : OutgoingQueue{};
    intake_.BeginCycle();

    std::vector<std::string> appended;
    for (MessageKind kind : kAllKinds) {
        appended.emplace_back(KindInfo(kind).file);
    }
    // The journal has to be written before the first append, since a rollback works from what it
    // records: the message files that may grow and the temporary post numbers at this moment. On
    // failure active_ stays false, so a later RollBack does nothing.
    if (!journal_.Begin(appended, intake_.TempPosts().Numbers())) {
        context_.ShowMessage(
            std::string("Unable to write the cycle journal ") + kJournalFile +
            ".\nThe mail check did not start, so that nothing it does can be lost half-way.");
        return false;
    }
    messages_.HoldFilesOpen();
    active_ = true;
    return true;
}

// Leaves the target itself untouched; the pair is added to `into` only after the write succeeded,
// so the journal is not told of a staged file that could not be written. Any leftover under the
// staging name is removed first.
bool CCycleTransaction::Stage(const std::string& target, const std::string& contents, unsigned mode,
                              std::vector<CCycleJournal::Replacement>& into) {
    std::string staged = CCycleJournal::StageName(target);
    if (FileExists(staged)) {
        RemoveFile(staged);
    }
    int reason = 0;
    if (!WriteNewFile(staged, contents, &reason, mode)) {
        context_.ShowMessage("Unable to write " + staged + " (reason " + std::to_string(reason) +
                             ").\nThe mail check was given up and its changes undone.");
        return false;
    }
    into.push_back({staged, target});
    return true;
}

bool CCycleTransaction::StageAll(const std::set<std::string>& deletedIds,
                                 std::vector<CCycleJournal::Replacement>& into) {
    // Has to come first: a merge replaces the members in memory, and the lists encoded below must
    // already hold the other program's changes.
    if (!MergeOtherSaves()) {
        return false;
    }
    // A list whose file did not load is never written over.
    if (!lists_.IsDamaged(lists_.list) &&
        !Stage(kListFileName, EncodeListFile(lists_.list), ModeOf(kListFileName, 0644), into)) {
        return false;
    }
    if (!lists_.IsDamaged(lists_.digest) &&
        !Stage(kDigestFileName, EncodeListFile(lists_.digest), ModeOf(kDigestFileName, 0644), into)) {
        return false;
    }
    if (messages_.AnyRaised()) {
        std::string profile;
        // The settings file is read again rather than written from memory, so that an edit made
        // during the cycle survives and just the raised counters are put into it. A blank file is
        // accepted as a new one; text without a key is taken as damaged.
        ReadWholeFile(context_.configPath, profile);  // a missing file is an empty one
        if (!ProfileIsBlank(profile) && !ProfileHoldsKey(profile)) {
            // Damaged since the cycle began: kept for the operator, without
            // the new counts (a recount finds them again).
            context_.LogAlways(SettingsFileProblem(context_.configPath) + " The counters were not stored.");
        } else if (!Stage(context_.configPath, messages_.WithRaisedCounters(profile), kProfileMode, into)) {
            return false;
        }
    }
    if (commands_.whoRequested && !(lists_.list.members.empty() && lists_.digest.members.empty()) &&
        !Stage(kWhoFile, CCommandProcessor::WhoReportText(lists_.list, lists_.digest), ModeOf(kWhoFile, 0644),
               into)) {
        return false;
    }
    // Built in a local copy because the commit can still fail; waitingReplies_ itself grows only
    // once the commit record is written. With A waiting and B, C new, the file gets A, B, C.
    OutgoingQueue replies = waitingReplies_;
    replies.insert(replies.end(), replies_.begin(), replies_.end());
    if ((!replies.empty() || FileExists(kWaitingRepliesFile)) &&
        !Stage(kWaitingRepliesFile, EncodeQueue(replies), 0644, into)) {
        return false;
    }
    // The pending requests, unless their file is damaged (then it is kept).
    const CConfirmations& confirmations = commands_.confirmations;
    const CPendingRequests& pending = confirmations.pending;
    // An empty record is still staged when its file exists. Otherwise, once the last request was
    // settled, the old file would stay and bring that request back at the next load. The bounce
    // and held-post records below follow the same rule.
    if (confirmations.Usable() &&
        (!pending.requests.empty() || !pending.whoRefusals.empty() || !pending.confirmRefusals.empty() ||
         FileExists(kPendingFileName)) &&
        !Stage(kPendingFileName, CPendingFile::Encode(pending), 0600, into)) {
        return false;
    }
    // The bounce record, unless its file is damaged (then it is kept); the
    // refusals it took in are emptied with it.
    CBounceScorer& bounces = commands_.bounces;
    if (bounces.Usable() &&
        (!bounces.Record().Entries().empty() || !bounces.Record().posts.empty() ||
         FileExists(kBounceFileName)) &&
        !Stage(kBounceFileName, bounces.Encode(), 0600, into)) {
        return false;
    }
    if (bounces.HadRefusals() && !Stage(kBounceRefusalsFile, "", 0600, into)) {
        return false;
    }
    // The held posts of moderation by mail, with the mail bodies this cycle
    // made for them; a damaged record is kept.
    const CModeration& moderation = commands_.moderation;
    for (const auto& [file, contents] : moderation.MailFiles()) {
        if (!Stage(file, contents, 0600, into)) {
            return false;
        }
    }
    if (moderation.Usable() && (!moderation.record.entries.empty() || FileExists(kHeldRecordFile)) &&
        !Stage(kHeldRecordFile, CHeldRecord::Encode(moderation.record), 0600, into)) {
        return false;
    }
    // The new file replaces the old ids instead of adding to them: {"7", "9"} is written as
    // "7\n9\n", the form ReadIds takes apart. With nothing deleted, an existing file is emptied.
    if (!deletedIds.empty() || FileExists(kHandledIdsFile)) {
        std::string ids;
        for (const std::string& id : deletedIds) {
            ids += id + "\n";
        }
        if (!Stage(kHandledIdsFile, ids, 0644, into)) {
            return false;
        }
    }
    return true;
}

bool CCycleTransaction::MergeOtherSaves() {
    // `index` is the file number CListFileStamp::Changed expects, 0 for the list and 1 for the
    // digest, so it must stay paired with its file name.
    struct Entry {
        int index;
        const char* file;
        CMembers& members;
        const std::vector<CMember>& before;
    } entries[] = {{0, kListFileName, lists_.list, listBefore_},
                   {1, kDigestFileName, lists_.digest, digestBefore_}};
    bool mergedAny = false;
    for (Entry& e : entries) {
        // A damaged list is skipped because StageAll does not write it, so there is nothing to
        // merge for.
        if (lists_.IsDamaged(e.members) || !listStamp_.Changed(e.index)) {
            continue;
        }
        const std::string file = e.file;
        std::vector<CMember> merged;
        std::string why;
        if (!ReadSavedMembers(e.file, e.members, merged, why)) {
            context_.LogAlways(file +
                               " was replaced by another program during this check and does not load (" +
                               why + "): the check was given up, and its messages stay on the server.");
            return false;
        }
        // A three-way merge: `merged` goes in as the other program's members and comes out with
        // this cycle's changes added. If Begin saw A, B, the cycle removed B and the file now
        // holds A, B, C, the result is A, C.
        if (!MergeMembers(e.before, e.members.members, merged, why)) {
            context_.LogAlways(file + " was changed by another program during this check, in a way that " +
                               "conflicts with this check's change of " + why +
                               ": the check was given up, and its messages stay on the server for the next "
                               "one.");
            return false;
        }
        // Changes the list in memory before the digest has been checked. If the digest then
        // conflicts, Commit calls RollBack, and RestoreMemory puts the copy from Begin back.
        e.members.members = std::move(merged);
        mergedAny = true;
        context_.LogAlways(file + " was changed by another program during this check: this check's changes " +
                           "were merged into it.");
    }
    if (mergedAny) {
        context_.window.listMemberCount = CountWithRight(lists_.list, Right::Any);
        context_.window.digestMemberCount = CountWithRight(lists_.digest, Right::Any);
    }
    return true;
}

bool CCycleTransaction::Commit(const std::set<std::string>& deletedIds) {
    // The appends are done; the sync below reaches them by the file system.
    messages_.CloseFiles();
    std::vector<CCycleJournal::Replacement> replacements;
    if (!StageAll(deletedIds, replacements)) {
        RollBack();
        return false;
    }
    // One sync for everything the cycle wrote: the appended message files,
    // the new temporary post files and the staged files.
    int reason = 0;
    // The order matters: the commit record is written only after the sync succeeded. A record that
    // reached the disk ahead of the staged files would let Recover put incomplete files in place
    // after a power loss.
    if (!SyncFileSystemOf(kJournalFile, &reason) || !journal_.Commit(replacements)) {
        context_.ShowMessage("Unable to bring the mail check's files to disk (reason " +
                             std::to_string(reason) +
                             ").\nThe mail check was given up and its changes undone.");
        RollBack();
        return false;
    }
    // Committed: what follows only finishes it, and a start-up after a crash
    // here finishes it the same way.
    active_ = false;
    // Brings the queue in memory level with the file just committed, in the same order. The
    // cycle's own queue is then cleared, so the next commit does not add these replies a second
    // time.
    waitingReplies_.insert(waitingReplies_.end(), replies_.begin(), replies_.end());
    replies_.clear();
    // A failure here does not make Commit return false, because the cycle already counts. Begin
    // calls Recover, which tries to apply the journal again, and refuses a new cycle while the
    // journal file remains.
    if (!journal_.Apply()) {
        context_.ShowMessage(std::string("Some files of the mail check could not be put in place.\nThey are "
                                         "kept beside their targets and put in place at the next check (") +
                             kJournalFile + ").");
    }
    lists_.listFileNew = false;
    lists_.digestFileNew = false;
    return true;
}

void CCycleTransaction::RollBack() {
    // Makes a second call, or one after a commit, do nothing. This guard is needed: RestoreMemory
    // moves the copies out, so running it twice would leave both member lists empty.
    if (!active_) {
        return;
    }
    active_ = false;
    messages_.CloseFiles();
    std::vector<std::string> notes;
    // The files go back before the memory does, since RestoreMemory loads the pending requests and
    // the moderation record from disk.
    int undone = journal_.RollBack(&notes);
    RestoreMemory();
    context_.Log("Checkmail given up: its changes were undone (" + std::to_string(undone) + " file(s)).");
    for (const std::string& note : notes) {
        context_.LogAlways(note);
    }
}

void CCycleTransaction::RestoreMemory() {
    lists_.list.members = std::move(listBefore_);
    lists_.digest.members = std::move(digestBefore_);
    lists_.listFileNew = listFileNewBefore_;
    lists_.digestFileNew = digestFileNewBefore_;
    for (MessageKind kind : kAllKinds) {
        messages_.Counter(kind) = CMessageStore::CounterIn(countersBefore_, kind);
    }
    context_.window.listMemberCount = listMemberCountBefore_;
    context_.window.digestMemberCount = digestMemberCountBefore_;
    commands_.whoRequested = false;
    // The pending requests as the file holds them, that is as before.
    commands_.confirmations.Load(false);
    commands_.bounces.BeginCycle();
    commands_.moderation.Load(false);
    replies_.clear();
    context_.ui.RefreshFields();
}

void CCycleTransaction::ReplySent() {
    if (waitingReplies_.empty()) {
        return;
    }
    // Copied, not referenced, since the erase below destroys the entry. The waiting file is then
    // updated before the body is removed, so the file does not name a body that has gone.
    const std::string body = waitingReplies_.front().bodyFile;
    waitingReplies_.erase(waitingReplies_.begin());
    if (waitingReplies_.empty()) {
        RemoveFile(kWaitingRepliesFile);
    } else {
        ReplaceFileAtomically(kWaitingRepliesFile, EncodeQueue(waitingReplies_));
    }
    RemoveUnusedMailFile(body);
}

int CCycleTransaction::RemoveUnsentMailFiles() {
    std::string replies;
    // With a journal still present, staged replies may name bodies that the waiting file does not
    // yet list, so nothing is removed. A missing waiting file is different: no reply needs a body,
    // and `replies` stays empty.
    if (FileExists(kJournalFile) ||
        (FileExists(kWaitingRepliesFile) && !ReadWholeFile(kWaitingRepliesFile, replies))) {
        return 0;  // what the replies still need is not known
    }
    std::set<std::string> named;
    for (const OutgoingItem& reply : DecodeQueue(replies)) {
        named.insert(reply.bodyFile);
    }
    const std::string prefix = kModerationMailPrefix;
    int removed = 0;
    for (const std::string& name : FileNamesStartingWith(".", prefix)) {
        // Only names this program makes: the prefix, a number, ".txt".
        std::string_view number = std::string_view(name).substr(prefix.size());
        // The rest must be longer than ".txt" itself, so that at least one character is left for
        // the number. After the prefix, "12.txt" passes as 12, while ".txt" and "a1.txt" are left
        // alone.
        if (number.size() <= 4 || !number.ends_with(".txt")) {
            continue;
        }
        number.remove_suffix(4);
        if (number.find_first_not_of("0123456789") != std::string_view::npos || named.count(name) != 0) {
            continue;
        }
        if (RemoveFile(name)) {
            ++removed;
        }
    }
    return removed;
}

void CCycleTransaction::RemoveUnusedMailFile(const std::string& body) {
    // A moderation mail's body goes with the last reply that sends it; the
    // waiting file no longer names it, so a crash here leaves only a file
    // that nothing sends.
    if (body.rfind(kModerationMailPrefix, 0) != 0) {
        return;
    }
    // Several replies can share one body. The caller has already taken its own entry out of the
    // queue, so a match here is another reply that still needs the file.
    for (const OutgoingItem& reply : waitingReplies_) {
        if (reply.bodyFile == body) {
            return;
        }
    }
    if (FileExists(body)) {
        RemoveFile(body);
    }
}

}  // namespace lorrow

namespace lorrow {

void CCycleTransaction::DropReplies() {
    OutgoingQueue dropped;
    // The queue is emptied before the loop because RemoveUnusedMailFile keeps a body that
    // waitingReplies_ still names; without the swap it would find each reply itself there and
    // remove nothing.
    dropped.swap(waitingReplies_);
    for (const OutgoingItem& reply : dropped) {
        RemoveUnusedMailFile(reply.bodyFile);
    }
    if (FileExists(kWaitingRepliesFile)) {
        RemoveFile(kWaitingRepliesFile);
    }
}

}  // namespace lorrow
