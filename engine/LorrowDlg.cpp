#include "engine/LorrowDlg.h"

#include "digest/DigestCompiler.h"
#include "digest/DigestFiles.h"
#include "engine/CheckMailCycle.h"
#include "engine/Scheduler.h"
#include "engine/StartUpFiles.h"
#include "mail/Pop3Mailbox.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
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

// CProcessingSteps - the check-mail cycle's steps carried out by the
// processing components.
class CProcessingSteps : public CCycleSteps {
public:
    CProcessingSteps(CEngineContext& context, CMemberLists& lists, CHeaderParser& parser,
                     CMessageIntake& intake, CCommandProcessor& commands, CListDistributor& distributor,
                     OutgoingQueue& queue)
        : context_(context),
          lists_(lists),
          parser_(parser),
          intake_(intake),
          commands_(commands),
          distributor_(distributor),
          queue_(queue) {}

    void BeginCycle() override {
        commands_.whoRequested = false;
        queue_.clear();
    }
    void ParseHeaders(const std::string& text) override { parser_.ParseHeaders(text); }
    bool ProcessCommand(const std::string& number) override {
        return commands_.ProcessCommand(number) == CommandResult::Handled;
    }
    bool FileMessage(const std::string& number, MessageKind target) override {
        return intake_.FileMessage(number, target);
    }
    bool WhoRequested() override { return commands_.whoRequested; }
    void WriteWhoReport() override { commands_.WriteWhoReport(lists_.list, lists_.digest); }
    std::string FirstSubject(const std::string& file) override {
        std::string subject;
        ReadSubjects(context_.ui, file, subject, SubjectMode::SingleMessage);
        return subject;
    }
    OutgoingQueue& Queue() override { return queue_; }
    bool SendMsg(const OutgoingItem& item) override {
        return distributor_.SendMsg(item.kind, item.recipient, item.bodyFile, item.subject, {});
    }
    void RemoveTemporaryFile(const std::string& name) override {
        lorrow::RemoveTemporaryFile(context_, name);
    }

private:
    CEngineContext& context_;
    CMemberLists& lists_;
    CHeaderParser& parser_;
    CMessageIntake& intake_;
    CCommandProcessor& commands_;
    CListDistributor& distributor_;
    OutgoingQueue& queue_;
};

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
          steps(context, lists, parser, intake, commands, distributor, queue),
          cycle(context, mailbox, lists, dialup, steps),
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
    CProcessingSteps steps;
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
    context_.LoadSettings();
    messages_.RecountAll();
    context_.log.PrepareLogFile();
    EnsureUnsubscribeFile(context_.ui);
    lists_.OpenLists();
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
        // Saved files are list files now, whatever this start-up made of them.
        lists_.listFileNew = false;
        lists_.digestFileNew = false;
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
    components_->digest.CompileAndSendDigest();
    digestRunning_ = false;
    return true;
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

void CLorrowDlg::Close() {
    lists_.Release();
}

}  // namespace lorrow
