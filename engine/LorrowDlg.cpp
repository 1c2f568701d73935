#include "engine/LorrowDlg.h"

#include "digest/DigestCompiler.h"
#include "digest/DigestFiles.h"
#include "engine/CheckMailCycle.h"
#include "engine/CycleTransaction.h"
#include "engine/FolderWrite.h"
#include "engine/ListMerge.h"
#include "engine/Scheduler.h"
#include "engine/StartUpFiles.h"
#include "mail/Pop3Mailbox.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "processing/CommandProcessor.h"
#include "processing/HeaderParser.h"
#include "processing/ListDistributor.h"
#include "processing/MessageIntake.h"
#include "processing/OutgoingQueue.h"
#include "processing/TemporaryFiles.h"

namespace lorrow {

namespace {

constexpr const char* kListsReloadedText = "Member lists saved by another program: read again.";
constexpr const char* kRequestsNotChanged = "The pending requests were not changed.";

// What each operation is called in a refusal, and the line a timer tick
// logs when the operation turns it away (a running cycle logs its own).
struct COperationText {
    const char* busy;
    const char* halted;
};

}  // namespace

// COperationMark - the engine's running operation for a scope, cleared on
// every way out (an exception included).
class CLorrowDlg::COperationMark {
public:
    COperationMark(Operation& running, Operation operation) : running_(running) { running_ = operation; }
    ~COperationMark() { running_ = Operation::None; }
    COperationMark(const COperationMark&) = delete;
    COperationMark& operator=(const COperationMark&) = delete;

private:
    Operation& running_;
};

// The components that do the work, wired to the shared state.
struct CLorrowDlg::Components {
    Components(CEngineContext& context, CMemberLists& lists, CMessageStore& messages, CDialup& dialup)
        : connection(context),
          mailbox(context, connection),
          smtp(context, connection),
          parser(context),
          intake(context, mailbox, messages),
          commands(context, lists, intake, queue),
          distributor(context, lists, smtp),
          digest(context, lists, messages, distributor),
          cycle(context, mailbox, lists, dialup, messages, parser, commands, intake, distributor, queue),
          scheduler(context) {
        distributor.onMemberRefused = [this](const std::string& address) {
            commands.bounces.NoteRefusal(address);
        };
    }

    // One server connection at a time: the mailbox is read and closed before
    // any mail is sent.
    CServerConnection connection;
    CPop3Mailbox mailbox;
    CSmtpTransaction smtp;
    OutgoingQueue queue;
    CHeaderParser parser;
    CMessageIntake intake;
    CCommandProcessor commands;
    CListDistributor distributor;
    CDigestCompiler digest;
    CCheckMailCycle cycle;
    CCheckScheduler scheduler;
};

CLorrowDlg::CLorrowDlg(std::string configPath, COperatorUi& ui, CDialup& dialup)
    : context_(std::move(configPath), ui),
      lists_(ui),
      messages_(context_),
      dialup_(dialup),
      folderLock_(CFolderLock::FolderOf(context_.configPath)),
      components_(std::make_unique<Components>(context_, lists_, messages_, dialup_)) {}

CLorrowDlg::~CLorrowDlg() = default;

void CLorrowDlg::StartUp(CStartUpReads* reads) {
    OpenFolder(reads);
    if (context_.settings.checkmailOnStart != 0) {
        // Before the timer exists: the first tick comes one full period after
        // start-up has finished.
        CheckMail();
    }
    int minutes = context_.settings.checkInterval;
    if (minutes > 0 && SetCheckInterval(minutes)) {
        ShowNextCheckTime(minutes);
    }
}

void CLorrowDlg::OpenFolder(CStartUpReads* reads) {
    OpenSettings();
    OpenFiles(reads);
}

void CLorrowDlg::OpenSettings() {
    if (settingsOpened_) {
        return;
    }
    settingsOpened_ = true;
    // Before anything else reads the files: a cycle that a kill or a power
    // loss interrupted is finished (committed) or undone. Not while another
    // process holds the folder: its cycle is alive and ends by itself.
    {
        CFolderWrite write(folderLock_);
        recovered_ = write.Recovered();
    }
    WriteNewFolderSettings(context_.configPath);
    context_.LoadSettings();
}

void CLorrowDlg::OpenFiles(CStartUpReads* reads) {
    OpenSettings();
    // A later opening of the folder starts from its settings again.
    settingsOpened_ = false;
    std::string recovered = std::move(recovered_);
    recovered_.clear();
    CMessageStore::CountGiver counted;
    CMemberLists::ListGiver loaded;
    // The lists read ahead come with their merge bases, copied there too.
    std::vector<CMember> bases[2];
    bool based[2] = {false, false};
    if (reads != nullptr) {
        counted = [reads](MessageKind kind) { return reads->TakeCount(kind); };
        loaded = [&](const char* file, CMembers& into) {
            int index = &into == &lists_.list ? 0 : 1;
            based[index] = reads->TakeList(file, into.members, bases[index]);
            return based[index];
        };
    }
    messages_.RecountAll(counted);
    context_.log.PrepareLogFile();
    if (!recovered.empty()) {
        context_.LogAlways(recovered);
    }
    SettingsFileUsable(context_, kSettingsLeftAlone);
    EnsureUnsubscribeFile(context_.ui);
    EnsureConfirmFile(context_.ui);
    EnsureBounceFiles(context_.ui);
    EnsureModerateFile(context_.ui);
    EnsureReplyFiles(context_);
    lists_.OpenLists(loaded);
    components_->commands.confirmations.Load();
    components_->commands.bounces.Load();
    RecountMembers();
    // With the copies made ahead where there are some.
    RememberLists(based[0] ? &bases[0] : nullptr, based[1] ? &bases[1] : nullptr);
    context_.ui.RefreshFields();
}

std::string CLorrowDlg::LockRefusalText(const std::string& refusal, const char* what) {
    return refusal + " " + what + " not started.";
}

namespace {

COperationText TextOf(int operation) {
    // In the order of CLorrowDlg::Operation.
    static const COperationText kTexts[] = {
        {"", ""},
        {"A mail check is running.", "Begin Checkmail - HALTED - Checkmail already running!"},
        {"The digest is being sent.", "Begin Checkmail - HALTED - Digest being sent!"},
        {"Test Settings is running.", "Begin Checkmail - HALTED - Test Settings running!"},
        {"The list folder's files are being saved.", "Begin Checkmail - HALTED - Files being saved!"},
    };
    return kTexts[operation];
}

}  // namespace

std::string CLorrowDlg::BusyText() const {
    return TextOf(static_cast<int>(running_)).busy;
}

bool CLorrowDlg::RefuseWhileBusy(const char* notDone) {
    if (running_ == Operation::None) {
        return false;
    }
    std::string text = BusyText() + " " + notDone;
    context_.LogAlways(text);
    context_.ShowMessage(text);
    return true;
}

void CLorrowDlg::LogRecovered(const std::string& recovered) {
    if (!recovered.empty()) {
        context_.LogAlways(recovered);
    }
}

bool CLorrowDlg::CheckMail() {
    if (running_ != Operation::None) {
        // Also before this engine's cycle has begun (a box shown while the
        // lists are read again dispatches events too).
        context_.Log(TextOf(static_cast<int>(running_)).halted);
        return false;
    }
    if (CCheckMailCycle::Running()) {
        components_->cycle.Run();  // another engine's: logs that it was turned away
        return false;
    }
    COperationMark mark(running_, Operation::CheckMail);
    CFolderWrite write(folderLock_);
    if (!write.Held()) {
        std::string text = LockRefusalText(write.Refusal(), "Check Mail");
        context_.LogAlways(text);
        context_.ShowMessage(text);
        return false;
    }
    LogRecovered(write.Recovered());
    TakeDiskChanges();
    bool completed = components_->cycle.Run();
    if (components_->cycle.Committed()) {
        RememberLists();
    }
    return completed;
}

bool CLorrowDlg::CheckMailRunning() const {
    return CCheckMailCycle::Running();
}

bool CLorrowDlg::CompileAndSendDigest() {
    if (RefuseWhileBusy("Digest not started.")) {
        return false;
    }
    COperationMark mark(running_, Operation::Digest);
    CFolderWrite write(folderLock_);
    if (!write.Held()) {
        std::string text = LockRefusalText(write.Refusal(), "Digest");
        context_.LogAlways(text);
        context_.ui.ShowMessageBox(text, MessageIcon::Exclamation);
        return false;
    }
    LogRecovered(write.Recovered());
    return components_->digest.CompileAndSendDigest();
}

bool CLorrowDlg::TestSettings(const CSettings& settings, ServerCheckResult& result) {
    result = {};
    if (running_ != Operation::None) {
        result.steps.push_back(BusyText() + " Test Settings not started.");
        return false;
    }
    COperationMark mark(running_, Operation::TestSettings);
    CFolderLockHold hold(folderLock_);
    if (!hold.Held()) {
        result.steps.push_back(LockRefusalText(hold.refusal, "Test Settings"));
        return false;
    }
    CServerCheck check(context_.ui, context_.configPath);
    result = check.Run(settings);
    return true;
}

bool CLorrowDlg::WriteFolder(const std::function<bool()>& change, const char* notDone) {
    if (running_ == Operation::FolderWrite) {
        return change();  // part of this engine's own write
    }
    if (RefuseWhileBusy(notDone)) {
        return false;
    }
    COperationMark mark(running_, Operation::FolderWrite);
    CFolderWrite write(folderLock_);
    if (!write.Held()) {
        std::string text = write.Refusal() + " " + notDone;
        context_.LogAlways(text);
        context_.ShowMessage(text);
        return false;
    }
    LogRecovered(write.Recovered());
    return change();
}

bool CLorrowDlg::ChangeLists(const std::function<bool()>& change, const char* notDone) {
    return WriteFolder(
        [&] {
            TakeDiskChanges();
            if (!change()) {
                return false;
            }
            bool saved = lists_.SaveLists();
            // The base of the next merge is what the files hold: after a
            // failed save that is still the last state remembered.
            if (saved) {
                RememberLists();
            }
            RecountMembers();
            return saved;
        },
        notDone);
}

bool CLorrowDlg::SaveLists() {
    return ChangeLists([] { return true; });
}

void CLorrowDlg::RememberLists(std::vector<CMember>* listCopy, std::vector<CMember>* digestCopy) {
    listBase_ = listCopy != nullptr ? std::move(*listCopy) : lists_.list.members;
    digestBase_ = digestCopy != nullptr ? std::move(*digestCopy) : lists_.digest.members;
    listStamp_.Take();
}

void CLorrowDlg::TakeDiskChanges() {
    if (!listStamp_.Changed()) {
        return;
    }
    context_.LogAlways(kListsReloadedText);
    struct Entry {
        const char* file;
        CMembers& members;
        std::vector<CMember>& base;
        bool& fileNew;
    };
    Entry entries[] = {{kListFileName, lists_.list, listBase_, lists_.listFileNew},
                       {kDigestFileName, lists_.digest, digestBase_, lists_.digestFileNew}};
    for (int index = 0; index < 2; ++index) {
        Entry& e = entries[index];
        if (!listStamp_.Changed(index)) {
            continue;
        }
        std::vector<CMember> saved;
        std::string error;
        if (lists_.IsDamaged(e.members) || !ReadSavedMembers(e.file, e.members, saved, error)) {
            // Read the usual way, with the damaged file's notice and copy.
            e.fileNew = false;
            lists_.LoadLists();
            e.base = e.members.members;
            continue;
        }
        // Saved files are list files now, whatever this start-up made of them.
        e.fileNew = false;
        std::vector<CMember> merged = saved;
        std::string conflict;
        if (!MergeMembers(e.base, e.members.members, merged, conflict)) {
            context_.LogAlways(std::string("Changes to ") + e.file + " not yet saved by this program (" +
                               conflict +
                               ") conflict with the file another program saved: they were dropped.");
            merged = saved;
        }
        e.members.members = std::move(merged);
        e.base = std::move(saved);
    }
    RecountMembers();
    listStamp_.Take();
}

bool CLorrowDlg::OnCheckTimer() {
    bool completed = CheckMail();
    // The interval as the cycle reloaded it, counted from the end of the
    // check (the timer keeps its own period).
    ShowNextCheckTime(context_.settings.checkInterval);
    return completed;
}

bool CLorrowDlg::SetCheckInterval(int minutes) {
    return components_->scheduler.SetCheckInterval(minutes);
}

void CLorrowDlg::ShowNextCheckTime(int minutes) {
    components_->scheduler.ShowNextCheckTime(minutes);
}

void CLorrowDlg::ReconcileCounts() {
    messages_.ReconcileCounts();
}

void CLorrowDlg::RecountMembers() {
    context_.window.listMemberCount = CountWithRight(lists_.list, Right::Any);
    context_.window.digestMemberCount = CountWithRight(lists_.digest, Right::Any);
}

void CLorrowDlg::StoreCounter(MessageKind kind) {
    // Lorrow.ini is read, changed and written whole: under the folder lock,
    // so that a check another program runs never has its file written over.
    WriteFolder(
        [&] {
            return ProfileWriteInt(context_.configPath, kCurrentSection, KindInfo(kind).counter,
                                   messages_.Counter(kind));
        },
        "The count was not stored.");
}

const CPendingRequests& CLorrowDlg::PendingRequests() const {
    return components_->commands.confirmations.pending;
}

bool CLorrowDlg::ApproveRequest(const std::string& token) {
    bool done = false;
    ChangeLists(
        [&] {
            // Read again under the lock: another program may have decided it.
            components_->commands.confirmations.Load();
            done = components_->commands.ApproveRequest(token);
            return done;
        },
        kRequestsNotChanged);
    RecountMembers();
    return done;
}

bool CLorrowDlg::DropRequest(const std::string& token) {
    return WriteFolder(
        [&] {
            components_->commands.confirmations.Load();
            return components_->commands.DropRequest(token);
        },
        kRequestsNotChanged);
}

const CBounceRecord& CLorrowDlg::BounceRecord() {
    components_->commands.bounces.Load();
    return components_->commands.bounces.Record();
}

bool CLorrowDlg::ReenableMember(const std::string& address) {
    bool done = false;
    ChangeLists(
        [&] {
            done = components_->commands.bounces.Reenable(address);
            return done;
        },
        kListsNotChanged);
    RecountMembers();
    return done;
}

void CLorrowDlg::Close() {
    lists_.Release();
}

}  // namespace lorrow
