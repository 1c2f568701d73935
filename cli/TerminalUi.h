// CTerminalUi - the operator interface on a terminal, for lorrow-cli.
//
// What the desktop shows in a box goes to the error output as one line per
// message line ("lorrow-cli: ..."), printable (see Printable) like every
// other text the engine hands over. A progress window is a line on the error
// output that rewrites itself, only when that output is a terminal. Questions and the moderation
// preview ask on the terminal when the input is one; otherwise a question
// gets the command's standing answer and every post waits on the server as
// with Ignore. Each post left waiting is recorded (HeldPosts) with the fields
// of the message being examined.
//
// The check timer is a period kept for the `run` loop, which calls the
// engine's timer tick itself.
#pragma once

#include <string>
#include <vector>

#include "cli/HeldPosts.h"
#include "core/MessageFields.h"
#include "platform/OperatorUi.h"

namespace lorrow::cli {

class CTerminalUi : public COperatorUi {
public:
    // `input` answers questions and previews when it is a terminal; messages
    // and progress go to `error`, previews to `output`.
    CTerminalUi(int input, int output, int error);

    // The answer to a question when nobody can be asked.
    void SetStandingAnswer(bool yes) { standingAnswer_ = yes; }
    // AnswerQuestions - every question gets `yes` without being asked.
    void AnswerQuestions(bool yes) { standingAnswer_ = yes, askQuestions_ = false; }
    // The fields the engine fills for the message being examined.
    void Watch(const CMessageFields& fields) { fields_ = &fields; }

    std::vector<CHeldPost>& Held() { return held_; }
    int CheckPeriod() const { return period_; }

    void RefreshFields() override {}
    bool ReadBackFields() override { return true; }
    // Never minimised: a failure is always told (a minimised window would
    // keep some of them to the log).
    bool IsMainWindowMinimised() override { return false; }
    bool IsMainWindowEnabled() override { return true; }
    void SetMainWindowEnabled(bool) override {}
    void* MainWindowHandle() override { return nullptr; }
    void BringMainWindowToFront() override {}
    void DispatchPendingEvents() override {}
    int ShowTimedMessage(const std::string& text, const std::string& caption) override;
    void ShowMessageBox(const std::string& text, MessageIcon icon) override;
    bool AskYesNo(const std::string& text) override;
    std::unique_ptr<CProgressView> CreateProgressView() override;
    PreviewAnswer ShowPreview(const std::string& text) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    bool StartCheckTimer(int milliseconds) override;
    void StopCheckTimer() override { period_ = 0; }

    // Tell - one message to the error output, its CR/LF line breaks as lines.
    void Tell(const std::string& text);
    // The progress line, cleared before a message is written.
    void ProgressLine(const std::string& text);

private:
    int input_;
    int output_;
    int error_;
    bool interactive_;
    bool progressShown_;
    bool progressOnScreen_ = false;
    bool standingAnswer_ = false;
    bool askQuestions_ = true;
    const CMessageFields* fields_ = nullptr;
    std::vector<CHeldPost> held_;
    int period_ = 0;
};

// HeaderBlock - the header lines of a TOP text: after the server's "+OK"
// line, up to the first empty line.
std::string HeaderBlock(const std::string& text);
// PreviewBlock - the moderation prompt's view of a TOP text: its header
// block, one indented line per line (ended by LF or CR LF), each printable.
std::string PreviewBlock(const std::string& text);

}  // namespace lorrow::cli
