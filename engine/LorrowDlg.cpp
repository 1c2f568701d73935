#include "engine/LorrowDlg.h"

#include "digest/DigestCompiler.h"
#include "digest/DigestFiles.h"
#include "engine/CheckMailCycle.h"
#include "engine/CycleTransaction.h"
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

constexpr const char* kDigestHaltedText = "Begin Checkmail - HALTED - Digest being sent!";
constexpr const char* kListsReloadedText = "Member lists saved by another program: read again.";

}  // namespace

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
          scheduler(context) {}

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

void CLorrowDlg::StartUp() {
    OpenFolder();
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

void CLorrowDlg::OpenFolder() {
    // Before anything else reads the files: a cycle that a kill or a power
    // loss interrupted is finished (committed) or undone. Not while another
    // process holds the folder: its cycle is alive and ends by itself.
    std::string recovered;
    {
        CFolderLockHold hold(folderLock_);
        if (hold.Held()) {
            recovered = CCycleTransaction::Recover();
            // Temporaries of replaces a kill interrupted; no other process
            // is at work in the folder while the lock is ours.
            RemoveStaleTemporaries(".");
        }
    }
    context_.LoadSettings();
    messages_.RecountAll();
    context_.log.PrepareLogFile();
    if (!recovered.empty()) {
        context_.LogAlways(recovered);
    }
    SettingsFileUsable(context_, kSettingsLeftAlone);
    EnsureUnsubscribeFile(context_.ui);
    EnsureConfirmFile(context_.ui);
    lists_.OpenLists();
    components_->commands.confirmations.Load();
    RecountMembers();
    listStamp_.Take();
    context_.ui.RefreshFields();
}

std::string CLorrowDlg::LockRefusalText(const std::string& refusal, const char* what) {
    return refusal + " " + what + " not started.";
}

bool CLorrowDlg::CheckMail() {
    if (digestRunning_) {
        context_.Log(kDigestHaltedText);
        return false;
    }
    if (CCheckMailCycle::Running()) {
        components_->cycle.Run();  // logs that it was turned away
        return false;
    }
    CFolderLockHold hold(folderLock_);
    if (!hold.Held()) {
        std::string text = LockRefusalText(hold.refusal, "Check Mail");
        context_.LogAlways(text);
        context_.ShowMessage(text);
        return false;
    }
    if (listStamp_.Changed()) {
        context_.LogAlways(kListsReloadedText);
        // Saved files are list files now, whatever this start-up made of
        // them; a missing one is skipped and its list kept.
        lists_.listFileNew = !listStamp_.Exists(0);
        lists_.digestFileNew = !listStamp_.Exists(1);
        lists_.LoadLists();
        RecountMembers();
    }
    bool completed = components_->cycle.Run();
    listStamp_.Take();
    return completed;
}

bool CLorrowDlg::CheckMailRunning() const {
    return CCheckMailCycle::Running();
}

bool CLorrowDlg::CompileAndSendDigest() {
    CFolderLockHold hold(folderLock_);
    if (!hold.Held()) {
        std::string text = LockRefusalText(hold.refusal, "Digest");
        context_.LogAlways(text);
        context_.ui.ShowMessageBox(text, MessageIcon::Exclamation);
        return false;
    }
    digestRunning_ = true;
    bool sent = components_->digest.CompileAndSendDigest();
    digestRunning_ = false;
    return sent;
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
    ProfileWriteInt(context_.configPath, kCurrentSection, KindInfo(kind).counter, messages_.Counter(kind));
}

const CPendingRequests& CLorrowDlg::PendingRequests() const {
    return components_->commands.confirmations.pending;
}

bool CLorrowDlg::SaveLists() {
    bool saved = lists_.SaveLists();
    listStamp_.Take();
    return saved;
}

bool CLorrowDlg::ApproveRequest(const std::string& token) {
    bool done = components_->commands.ApproveRequest(token);
    listStamp_.Take();  // saved by this program
    RecountMembers();
    return done;
}

bool CLorrowDlg::DropRequest(const std::string& token) {
    bool done = components_->commands.DropRequest(token);
    listStamp_.Take();
    return done;
}

void CLorrowDlg::Close() {
    lists_.Release();
}

}  // namespace lorrow
