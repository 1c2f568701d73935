#include "engine/CheckMailCycle.h"

#include <climits>

#include "platform/Files.h"
#include "processing/TemporaryFiles.h"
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
    constexpr const char* kBlanks = " \r\n";  // blanks and line ends
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Clears the running mark when the cycle leaves by any way.
class CRunningMark {
public:
    CRunningMark() { g_checkMailRunning = true; }
    ~CRunningMark() { g_checkMailRunning = false; }
    CRunningMark(const CRunningMark&) = delete;
    CRunningMark& operator=(const CRunningMark&) = delete;
};

}  // namespace

CCheckMailCycle::CCheckMailCycle(CEngineContext& context, CPop3Mailbox& mailbox, CMemberLists& lists,
                                 CDialup& dialup, CCycleSteps& steps)
    : context_(context), mailbox_(mailbox), lists_(lists), dialup_(dialup), steps_(steps) {}

bool CCheckMailCycle::Running() {
    return g_checkMailRunning;
}

bool CCheckMailCycle::Run() {
    if (g_checkMailRunning) {
        context_.Log(kHaltedText);
        return false;
    }
    CRunningMark mark;
    // Logged with "Logging" as it was before the reload below.
    context_.Log("Begin Checkmail");
    context_.LoadSettings();
    dialledByCycle_ = false;
    steps_.BeginCycle();

    if (!SettingsComplete()) {
        return false;
    }
    if (!DialIfNeeded()) {
        return false;
    }

    bool mailboxRead = false;
    {
        CProgressWindow progress(context_.ui);
        progress.Create();
        if (mailbox_.Open()) {
            mailboxRead = ExamineMessages(progress);
        }
        if (mailboxRead) {
            QueueTemporaryFiles();
        } else if (mailbox_.IsOpen()) {
            // Given up without QUIT, so no DELE of this cycle takes effect.
            mailbox_.Close();
        }
    }
    bool sent = false;
    if (mailboxRead) {
        mailbox_.Quit();
        lists_.SaveLists();
        if (steps_.WhoRequested()) {
            steps_.WriteWhoReport();
        }
        sent = SendQueue();
    }
    HangUp();
    return sent;
}

bool CCheckMailCycle::SettingsComplete() {
    for (const CServerSetting& setting : kServerSettings) {
        if (!(context_.settings.*setting.value).empty()) {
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

bool CCheckMailCycle::ExamineMessages(CProgressWindow& progress) {
    progress.SetStatusText("Getting message status..");
    progress.StepIt();
    int count = 0;
    if (!mailbox_.Stat(count)) {
        return false;
    }
    messageCountText_ = std::to_string(count);
    context_.ui.RefreshFields();
    if (count == 0) {
        return true;
    }
    progress.SetStep(kLoopProgress / count);
    for (int i = 1; i <= count; ++i) {
        if (!ExamineMessage(progress, i)) {
            // No QUIT: the server keeps every message, those marked with
            // DELE included, and the next cycle sees them again.
            return false;
        }
    }
    return true;
}

bool CCheckMailCycle::ExamineMessage(CProgressWindow& progress, int index) {
    const std::string number = std::to_string(index);
    progress.StepIt();
    progress.SetStatusText("Getting message " + number);
    if (!mailbox_.Top(number, headerText_)) {
        return false;
    }
    steps_.ParseHeaders(headerText_);

    const CSettings& settings = context_.settings;
    if (settings.useListPrefix != 0 &&
        context_.message.msgSubject.find(settings.listPrefix) == std::string::npos) {
        // Left on the server untouched, for every later cycle to skip again.
        return true;
    }
    if (steps_.ProcessCommand(number)) {
        if (steps_.FileMessage(number, MessageKind::Command)) {
            mailbox_.Delete(number);
        }
        return true;
    }
    HandlePost(number);
    return true;
}

void CCheckMailCycle::HandlePost(const std::string& number) {
    bool accepted = true;
    bool remove = false;
    if (context_.settings.moderatedList != 0) {
        switch (context_.ui.ShowPreview(headerText_)) {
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
        // file that the end of the cycle sends to the list.
        bool digestFiled = steps_.FileMessage(number, MessageKind::Digest);
        bool masterFiled = steps_.FileMessage(number, MessageKind::Master);
        remove = digestFiled || masterFiled;
    }
    if (remove) {
        mailbox_.Delete(number);
    }
}

bool CCheckMailCycle::SenderMayNotPost() {
    if (context_.settings.postMemberMessageOnly == 0) {
        return false;
    }
    const std::string& sender = context_.message.msgFrom;
    return !HasRight(lists_.digest, sender, Right::Post) && !HasRight(lists_.list, sender, Right::Post);
}

void CCheckMailCycle::QueueTemporaryFiles() {
    // Only the files before the first gap in the numbering: the rest wait
    // until the gap is filled by a later post.
    for (int number = 1; number < INT_MAX && FileExists(TempPostFileName(number)); ++number) {
        std::string name = TempPostFileName(number);
        steps_.Queue().push_back(OutgoingItem{kListPost, {}, name, Trimmed(steps_.FirstSubject(name))});
    }
}

bool CCheckMailCycle::SendQueue() {
    // Indexed: nothing appends while sending, but a reference into the
    // queue must not outlive a change to it.
    OutgoingQueue& queue = steps_.Queue();
    for (size_t i = 0; i < queue.size(); ++i) {
        const OutgoingItem mail = queue[i];
        bool skip = mail.kind == kListPost && CountWithRight(lists_.list, Right::Receive) < 1;
        if (!skip && !steps_.SendMsg(mail)) {
            // The rest waits: list posts are queued again from their
            // temporary files by the next cycle.
            return false;
        }
        // Reply text files stay whatever their names hold; only the files
        // made for one delivery (posts, the digest) go.
        bool madeForDelivery = mail.kind == kListPost || mail.kind == kDigest;
        if (madeForDelivery && (mail.bodyFile.find("Temp") != std::string::npos ||
                                mail.bodyFile.find("LRWDgst") != std::string::npos)) {
            context_.LogAlways(kRemovingText + mail.bodyFile);
            steps_.RemoveTemporaryFile(mail.bodyFile);
        }
    }
    return true;
}

void CCheckMailCycle::HangUp() {
    if (!dialledByCycle_) {
        return;
    }
    dialup_.Hangup(rasConnection_, context_.settings.rasNetwork);
    dialledByCycle_ = false;
}

}  // namespace lorrow
