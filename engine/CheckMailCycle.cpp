#include "engine/CheckMailCycle.h"

#include <climits>
#include <exception>

#include "digest/DigestFiles.h"
#include "engine/StartUpFiles.h"
#include "platform/Files.h"
#include "platform/NewFileStock.h"
#include "platform/PendingWrites.h"
#include "platform/SyncBehind.h"
#include "platform/Trim.h"
#include "processing/HeaderParser.h"
#include "processing/TemporaryFiles.h"
#include "store/MemberAddress.h"
#include "store/MemberList.h"

namespace lorrow {

namespace {

// The process-wide running mark (see the header).
bool g_checkMailRunning = false;

constexpr const char* kHaltedText = "Begin Checkmail - HALTED - Checkmail already running!";
constexpr const char* kDialFailedText = "RAS failed to make dialup connection.";
constexpr const char* kRemovingText = "Removing temporary file ";
// The buffer the dial-up library writes the active connections' names into.
constexpr int kConnectionListSize = 255;
// The progress bar's share of the message loop: 80 of its 100 points.
constexpr int kLoopProgress = 80;

struct CServerSetting {
    const std::string CSettings::*value;
    const char* missingText;
};

constexpr CServerSetting kServerSettings[] = {
    {&CSettings::popServer,
     "POP server address not set! \n\rPlease enter your POP3 server address in the Setup window."},
    {&CSettings::smtpServer,
     "SMTP server address not set! \n\rPlease enter your SMTP server address in the Setup window."},
    {&CSettings::userId, "User Id not set! \n\rPlease enter your User Id in the Setup window."},
    {&CSettings::password, "Password not set! \n\rPlease enter your Password in the Setup window."},
};

std::string Trimmed(const std::string& text) {
    return std::string(TrimChars(text, " \r\n"));  // blanks and line ends
}

// Clears the running mark when the cycle leaves by any way.
class CRunningMark {
public:
    CRunningMark() { g_checkMailRunning = true; }
    // However the cycle ends, its log entries are in the file after it.
    ~CRunningMark() {
        g_checkMailRunning = false;
        FlushPendingWrites();
    }
    CRunningMark(const CRunningMark&) = delete;
    CRunningMark& operator=(const CRunningMark&) = delete;
};

// CRecordsBehind - the distributor's list-index records sync behind the
// deliveries for as long as it lives; at its end they are settled, or, when
// an exception leaves the scope (a test's simulated power loss), dropped as
// a kill would leave them.
class CRecordsBehind {
public:
    explicit CRecordsBehind(CListDistributor& distributor) : distributor_(distributor) {
        distributor_.UseSyncBehind(&behind_);
    }
    ~CRecordsBehind() {
        if (std::uncaught_exceptions() > 0) {
            distributor_.DropSyncBehind();
        } else {
            distributor_.UseSyncBehind(nullptr);
        }
    }
    CRecordsBehind(const CRecordsBehind&) = delete;
    CRecordsBehind& operator=(const CRecordsBehind&) = delete;

private:
    CListDistributor& distributor_;
    CSyncBehind behind_;
};

}  // namespace

CCheckMailCycle::CCheckMailCycle(CEngineContext& context, CPop3Mailbox& mailbox, CMemberLists& lists,
                                 CDialup& dialup, CMessageStore& messages, CHeaderParser& parser,
                                 CCommandProcessor& commands, CMessageIntake& intake,
                                 CListDistributor& distributor, OutgoingQueue& replies)
    : context_(context),
      mailbox_(mailbox),
      lists_(lists),
      dialup_(dialup),
      parser_(parser),
      commands_(commands),
      intake_(intake),
      distributor_(distributor),
      replies_(replies),
      transaction_(context, lists, messages, intake, commands, replies) {}

bool CCheckMailCycle::Running() {
    return g_checkMailRunning;
}

bool CCheckMailCycle::Run() {
    if (g_checkMailRunning) {
        context_.Log(kHaltedText);
        return false;
    }
    CRunningMark mark;
    committed_ = false;
    // Logged with "Logging" as it was before the reload below.
    context_.Log("Begin Checkmail");
    context_.LoadSettings();
    dialledByCycle_ = false;
    commands_.whoRequested = false;
    replies_.clear();

    if (!SettingsComplete()) {
        return false;
    }
    if (!DialIfNeeded()) {
        return false;
    }
    for (const std::string& file : lists_.RetryDamaged()) {
        context_.Log("List file " + file + " loads again; changes to its list are taken again.");
    }
    if (!transaction_.Begin()) {
        HangUp();
        return false;
    }
    // After Begin, which may have finished an interrupted commit: the
    // pending requests as the last committed cycle left them, and the
    // confirmation mails that wait for a cycle.
    commands_.BeginCycle(transaction_.WaitingReplies());
    uniqueIds_ = false;
    ids_.clear();
    deletedIds_.clear();
    seenHeldKeys_.clear();

    bool committed = false;
    OutgoingQueue posts;
    {
        // The mailbox's windows (its login, large messages) show as one.
        CProgressPhase phase(context_.ui);
        CProgressWindow progress(context_.ui);
        progress.Create();
        // The commit's one sync finds most of what the intake wrote on disk
        // already: it went out while the intake talked to the server.
        CEarlyWriteOut writeOut(".");
        // The posts' files get their inodes while the intake waits for the
        // server, not in its way.
        CNewFileStock newFiles(".", kNewFileMode);
        bool mailboxRead = mailbox_.Open() && ExamineMessages(progress, writeOut);
        newFiles.Stop();
        if (mailboxRead) {
            commands_.moderation.EndLoop(seenHeldKeys_);
        }
        intake_.ForgetMessage();
        if (mailboxRead) {
            // Before the commit, so that a member disabled here is left out
            // of this cycle's posts.
            commands_.bounces.ApplyCycle();
        }
        // The commit point comes before QUIT, which lets the server delete
        // the messages: everything the cycle wrote is on stable storage by
        // then, and so is the record of the commit. A connection already
        // lost can send no QUIT: the server keeps every message, so nothing
        // of this cycle may stand.
        committed = mailboxRead && mailbox_.IsOpen() && transaction_.Commit(deletedIds_);
        committed_ = committed;
        // The log of the intake and its commit is in the file before QUIT.
        FlushPendingWrites();
        if (!committed) {
            transaction_.RollBack();
            if (mailbox_.IsOpen()) {
                // Given up without QUIT, so no DELE of this cycle takes effect.
                mailbox_.Close();
            }
        }
    }
    bool sent = false;
    if (committed) {
        mailbox_.Quit();
        // The posts are read from their committed files once the server has
        // its QUIT: reading a thousand of them need not hold the deletions up.
        posts = PostsToSend();
        // One hold of the main window's input for all the deliveries.
        CInputHold input(context_.ui);
        // And one progress window on the screen for all of them.
        CProgressPhase phase(context_.ui);
        {
            // About one list-index replace per post.
            CSpareTempFiles spares(".", posts.size() + transaction_.WaitingReplies().size());
            // Each post's record syncs while the next post is on its way.
            CRecordsBehind behind(distributor_);
            sent = SendQueue(posts);
        }
    }
    HangUp();
    return sent;
}

bool CCheckMailCycle::SettingsComplete() {
    // Read first: a damaged file reads as a new folder's, without servers.
    if (!SettingsFileUsable(context_, kSettingsCheckRefused)) {
        return false;
    }
    for (const CServerSetting& setting : kServerSettings) {
        // An OAuth 2.0 login of POP3 needs no password (its token is checked
        // at the login).
        if (!(context_.settings.*setting.value).empty() ||
            (setting.value == &CSettings::password && PopUsesOAuth(context_.settings))) {
            continue;
        }
        context_.Log(setting.missingText);
        context_.ui.ShowMessageBox(setting.missingText, MessageIcon::None);
        return false;
    }
    return true;
}

bool CCheckMailCycle::DialIfNeeded() {
    const CSettings& settings = context_.settings;
    if (settings.autoDialup == 0) {
        return true;
    }
    // Dialling waits on the system's network service, and on the operator.
    FlushPendingWrites();
    // Any answer but an empty one, the library's own error answer included,
    // means a connection is up (or cannot be told): nothing is dialled.
    if (!dialup_.GetConnectionList(kConnectionListSize).empty()) {
        return true;
    }
    COperatorUi& ui = context_.ui;
    rasConnection_ = dialup_.Dial(ui.MainWindowHandle(), settings.rasNetwork, settings.rasUsername,
                                  settings.rasPassword, settings.rasDomain);
    ui.BringMainWindowToFront();
    if (rasConnection_ == 0) {
        // The library has shown its own error.
        context_.Log(kDialFailedText);
        return false;
    }
    dialledByCycle_ = true;
    return true;
}

bool CCheckMailCycle::ExamineMessages(CProgressWindow& progress, CEarlyWriteOut& writeOut) {
    progress.SetStatusText("Getting message status..");
    progress.StepIt();
    int count = 0;
    messageCount_ = 0;
    if (!mailbox_.Stat(count)) {
        return false;
    }
    messageCountText_ = std::to_string(count);
    context_.ui.RefreshFields();
    if (count == 0) {
        return true;
    }
    // With more than one message, a server that pipelines answers each
    // DELE and the next TOP in one turn.
    if (count > 1 && !mailbox_.AskCapabilities()) {
        return false;
    }
    messageCount_ = count;
    if (!ReadUniqueIds(count)) {
        return false;
    }
    progress.SetStep(kLoopProgress / count);
    long long written = intake_.BytesWritten();
    for (int i = 1; i <= count; ++i) {
        if (!ExamineMessage(progress, i)) {
            // No QUIT: the server keeps every message, those marked with
            // DELE included, and the next cycle sees them again.
            return false;
        }
        writeOut.Written(intake_.BytesWritten() - written);
        written = intake_.BytesWritten();
    }
    return true;
}

bool CCheckMailCycle::ExamineMessage(CProgressWindow& progress, int index) {
    const std::string number = std::to_string(index);
    progress.StepIt();
    progress.SetStatusText("Getting message " + number);
    intake_.ForgetMessage();
    currentId_.clear();
    if (auto known = ids_.find(index); known != ids_.end()) {
        currentId_ = known->second;
    } else if (uniqueIds_ && !mailbox_.UniqueId(number, currentId_)) {
        return false;  // an id missing from a listing cut short
    }
    if (HandledEarlier(currentId_)) {
        // Handled by a committed cycle whose QUIT did not take effect.
        context_.Log("Message " + number + " (unique id " + currentId_ +
                     ") was handled by an earlier check; deleted without handling it again.");
        return Delete(number);
    }
    if (!mailbox_.Top(number, headerText_)) {
        return false;
    }
    parser_.ParseHeaders(headerText_);

    const CSettings& settings = context_.settings;
    if (settings.useListPrefix != 0 &&
        context_.message.msgSubject.find(settings.listPrefix) == std::string::npos &&
        !commands_.IsConfirmation(context_.message.msgSubject) &&
        !commands_.moderation.IsReply(context_.message.msgFrom, context_.message.msgSubject)) {
        // A confirmation is the owner's reply and needs no prefix; anything
        // else is left on the server untouched, for every later cycle to skip again.
        return true;
    }
    if (commands_.moderation.IsReply(context_.message.msgFrom, context_.message.msgSubject)) {
        return TakeModerationReply(number);
    }
    CommandResult result = commands_.ProcessCommand(number, headerText_);
    if (!mailbox_.IsOpen()) {
        return false;  // lost while the command filed the message elsewhere
    }
    bool filed = false;
    switch (result) {
        case CommandResult::Handled:
            if (!File(number, MessageKind::Command, filed)) {
                return false;
            }
            return !filed || Delete(number);
        case CommandResult::Leave:
            // A command for a list whose file did not load: it waits on the
            // server until the file is repaired.
            return true;
        case CommandResult::Post:
            break;
    }
    return HandlePost(number);
}

bool CCheckMailCycle::ReadUniqueIds(int count) {
    ids_.clear();
    uniqueIds_ = false;
    // One message first: a server without UIDL answers "-ERR", which is no
    // failure; then the whole listing in one reply.
    std::string first;
    if (!mailbox_.UniqueId("1", first)) {
        return false;
    }
    if (first.empty()) {
        context_.Log(
            "The POP3 server offers no UIDL: a message whose deletion is lost after a check committed "
            "is handled again.");
        return true;
    }
    uniqueIds_ = true;
    if (count > 1 && !mailbox_.UniqueIds(ids_)) {
        return false;
    }
    ids_[1] = first;
    return true;
}

bool CCheckMailCycle::HandlePost(const std::string& number) {
    bool accepted = true;
    bool remove = false;
    CHeldEntry* held = nullptr;
    if (context_.settings.moderatedList != 0) {
        PreviewAnswer answer = PreviewAnswer::Ignore;
        if (!ModeratedAnswer(number, answer, held)) {
            return false;
        }
        switch (answer) {
            case PreviewAnswer::Accept:
                break;
            case PreviewAnswer::Reject:
                accepted = false;
                remove = true;
                break;
            case PreviewAnswer::Ignore:
                accepted = false;
                break;
        }
    }
    if (accepted && !SenderMayNotPost()) {
        // Digest first, then Master, which also writes the temporary post
        // file that the end of the cycle sends to the list; both from the
        // one retrieved copy.
        bool digestFiled = false;
        bool masterFiled = false;
        if (!File(number, MessageKind::Digest, digestFiled)) {
            return false;
        }
        // Filed in the digest, the message goes whatever becomes of its
        // temporary post file: that file is written while the server
        // answers the DELE (see Delete), off the way of the round trip.
        intake_.HoldTempPost(digestFiled);
        bool stillOpen = File(number, MessageKind::Master, masterFiled);
        intake_.HoldTempPost(false);
        if (!stillOpen) {
            return false;
        }
        remove = digestFiled || masterFiled;
    }
    if (held != nullptr && remove) {
        commands_.moderation.CarriedOut(*held, replies_);
    }
    return !remove || Delete(number);
}

bool CCheckMailCycle::File(const std::string& number, MessageKind target, bool& filed) {
    // A filing that failed here (a full disk) leaves the message on the
    // server and the cycle goes on; one whose retrieval failed has closed
    // the connection, and asking more of it would only report again.
    filed = intake_.FileMessage(number, target);
    return filed || mailbox_.IsOpen();
}

bool CCheckMailCycle::ModeratedAnswer(const std::string& number, PreviewAnswer& answer, CHeldEntry*& held) {
    CModeration& moderation = commands_.moderation;
    if (!moderation.Active() || !moderation.Usable()) {
        answer = context_.ui.ShowPreview(headerText_);
        return true;
    }
    long long size = -1;
    if (!uniqueIds_ && !mailbox_.Size(number, size)) {
        return false;
    }
    const std::string message = MessageOfTransfer(headerText_);
    const std::string header = message.substr(0, message.find("\r\n\r\n"));
    bool found = false;
    const std::string key =
        PostKey(currentId_, CHeaderParser::FindHeaderValue(header, "MESSAGE-ID:", &found), size, header);
    seenHeldKeys_.insert(key);
    if (CHeldEntry* entry = moderation.Open(key)) {
        if (entry->decision != HeldDecision::None) {
            // Decided by mail or from a shell: the first decision wins.
            answer = entry->decision == HeldDecision::Approve ? PreviewAnswer::Accept : PreviewAnswer::Reject;
            held = entry;
            return true;
        }
        if (moderation.Expired(*entry)) {
            moderation.Expire(*entry, replies_);
            answer = PreviewAnswer::Reject;
            return true;
        }
    }
    answer = context_.ui.ShowPreview(headerText_);
    if (answer != PreviewAnswer::Ignore) {
        moderation.DecidedElsewhere(key);
        return true;
    }
    std::string post;
    if (moderation.NeedsMail(key)) {
        std::string text;
        if (!mailbox_.Retrieve(number, text)) {
            return false;
        }
        post = MessageOfTransfer(text);
    }
    moderation.Hold(key, post.empty() ? size : static_cast<long long>(post.size()), post, replies_);
    return true;
}

bool CCheckMailCycle::TakeModerationReply(const std::string& number) {
    commands_.moderation.TakeReply(context_.message.msgFrom, context_.message.msgSubject,
                                   MessageOfTransfer(headerText_), replies_);
    bool filed = false;
    if (!File(number, MessageKind::Command, filed)) {
        return false;
    }
    return !filed || Delete(number);
}

bool CCheckMailCycle::Delete(const std::string& number) {
    // A DELE that fails has closed the connection: the cycle gives up and
    // rolls back rather than commit a message the server keeps.
    // A temporary post file held by the filing is written once the DELE
    // has gone; a failure to create it is shown as ever, and the message
    // goes all the same, as it would for a post filed in the digest.
    if (!mailbox_.Delete(number, mailbox_.Pipelining() ? NextTop(number) : std::string(),
                         [this] { intake_.WriteHeldTempPost(); })) {
        return false;
    }
    if (!currentId_.empty()) {
        deletedIds_.insert(currentId_);
    }
    return true;
}

std::string CCheckMailCycle::NextTop(const std::string& number) const {
    // As ExamineMessage begins.
    int next = std::stoi(number) + 1;
    if (next > messageCount_) {
        return {};
    }
    auto known = ids_.find(next);
    if (known == ids_.end()) {
        return uniqueIds_ ? std::string() : std::to_string(next);
    }
    return HandledEarlier(known->second) ? std::string() : std::to_string(next);
}

bool CCheckMailCycle::HandledEarlier(const std::string& id) const {
    return !id.empty() && transaction_.HandledIds().count(id) != 0;
}

bool CCheckMailCycle::SenderMayNotPost() {
    if (context_.settings.postMemberMessageOnly == 0) {
        return false;
    }
    const std::string& sender = context_.message.msgFrom;
    if (!IsMemberAddress(sender)) {
        return true;  // no member has an address that is not one
    }
    return !HasRight(lists_.digest, sender, Right::Post) && !HasRight(lists_.list, sender, Right::Post);
}

OutgoingQueue CCheckMailCycle::PostsToSend() {
    // Only the files before the first gap in the numbering: the rest wait
    // until the gap is filled by a later post.
    OutgoingQueue posts;
    const CTempPostNumbers& numbers = intake_.TempPosts();
    for (int number = 1; number < INT_MAX && numbers.IsTaken(number); ++number) {
        std::string name = TempPostFileName(number);
        std::string subject;
        ReadSubjects(context_.ui, name, subject, SubjectMode::SingleMessage);
        posts.push_back(OutgoingItem{kListPost, {}, name, Trimmed(subject)});
    }
    return posts;
}

bool CCheckMailCycle::SendQueue(const OutgoingQueue& posts) {
    // The replies first, those an earlier cycle could not send before this
    // cycle's; each leaves the waiting file once it went.
    while (!transaction_.WaitingReplies().empty()) {
        const OutgoingItem reply = transaction_.WaitingReplies().front();
        // A reply whose file is missing would fail the send and hold the
        // posts back: it is logged and left out.
        if (!FileExists(reply.bodyFile)) {
            context_.LogAlways(
                "No reply \"" + reply.subject + "\" to " + reply.recipient + ": the reply file " +
                (reply.bodyFile.empty() ? std::string("(none named)") : reply.bodyFile) + " does not exist.");
            transaction_.ReplySent();
            continue;
        }
        if (!distributor_.SendMsg(reply.kind, reply.recipient, reply.bodyFile, reply.subject,
                                  reply.preamble)) {
            // As ever, replies that could not be sent are dropped; only a
            // crash leaves them waiting for the next cycle. A confirmation
            // among them is not marked as mailed, so the next cycle queues it
            // again.
            transaction_.DropReplies();
            return false;
        }
        transaction_.ReplySent();
        // A confirmation counts as mailed once it went, not when queued.
        commands_.confirmations.Mailed(reply);
    }
    // A list-index file whose post is gone (its removal was cut short)
    // speaks for nothing.
    for (int number : intake_.TempPosts().OrphanIndexes()) {
        if (!intake_.TempPosts().IsTaken(number)) {
            RemoveFile(ListIndexName(TempPostFileName(number)));
        }
    }
    if (lists_.IsDamaged(lists_.list)) {
        // The members are not known: the posts wait for the repaired list.
        if (!posts.empty()) {
            context_.Log("List posts wait: the list file " + std::string(kListFileName) + " did not load.");
        }
        return true;
    }
    // Each post's files are resolved once, as this cycle's read of the folder
    // saw them, and go with it from its delivery to its removal.
    std::vector<CPostFiles> files;
    files.reserve(posts.size());
    for (const OutgoingItem& post : posts) {
        files.push_back(CPostFiles::Resolve(post.bodyFile, &intake_.TempPosts()));
        if (!SendPost(post, files.back())) {
            // The rest waits, and so do the posts already delivered, each
            // marked finished: removing them now would open a gap in the
            // numbering that holds the rest back. The next cycle removes
            // them without sending them again.
            return false;
        }
    }
    // The records of the deliveries are on stable storage before any post goes.
    distributor_.SettleRecords();
    // Last first, so that a crash part-way leaves no gap before a post that
    // is still there. A post whose deferred members wait for a retry stays
    // until they are done.
    for (auto post = files.rbegin(); post != files.rend(); ++post) {
        if (post->HasDeferred()) {
            continue;
        }
        context_.LogAlways(kRemovingText + post->Body());
        RemoveTemporaryFile(context_, *post);
    }
    return true;
}

bool CCheckMailCycle::SendPost(const OutgoingItem& post, CPostFiles& files) {
    if (files.DeliveryFinished()) {
        context_.Log("The delivery of " + post.bodyFile + " had finished; it is not sent again.");
        return true;
    }
    if (CountWithRight(lists_.list, Right::Receive) < 1) {
        // No receiving member: done without sending.
        distributor_.RecordFinished(files);
        return true;
    }
    return distributor_.SendMsg(post.kind, post.recipient, files, post.subject, {});
}

void CCheckMailCycle::HangUp() {
    if (!dialledByCycle_) {
        return;
    }
    dialup_.Hangup(rasConnection_, context_.settings.rasNetwork);
    dialledByCycle_ = false;
}

}  // namespace lorrow
