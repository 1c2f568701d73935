/*
 * Turns the engine's messages, questions, previews and progress into lines on three descriptors.
 * The error output is shared between messages and one progress line that rewrites itself, so Tell,
 * AskYesNo and ShowPreview clear that line before they write; progressOnScreen_ remembers whether
 * there is one. Messages, questions and previews flush the pending writes first, before anyone
 * reads or answers them. Text handed over by the engine passes through Printable on its way out. A
 * preview that ends in Ignore adds an entry to held_, which the command reads through Held.
 */
#include "cli/TerminalUi.h"

#include "cli/Terminal.h"
#include "platform/PendingWrites.h"

namespace lorrow::cli {

namespace {

// CR returns to the first column and ESC [K erases to the end of the row, so a short text leaves
// no tail of a longer one. It is put in front of text that has already been through Printable,
// which would turn the ESC into "?".
constexpr const char* kClearLine = "\r\033[K";
constexpr const char* kPreviewQuestion = "Accept, reject or ignore this post? [a/r/i] ";

// The desktop's message texts break lines with "\n\r", "\r\n" or either alone.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // Two different break characters in a row are one break, two equal ones are two:
            // "a\n\rb" gives "a" and "b", but "a\n\nb" gives "a", "" and "b".
            char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if ((next == '\r' || next == '\n') && next != c) {
                ++i;
            }
            lines.push_back(line);
            line.clear();
            continue;
        }
        line.push_back(c);
    }
    lines.push_back(line);
    // Blank lines at the end are dropped. A text of nothing but blanks and breaks gives no lines
    // at all, and Tell then writes nothing.
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) {
        lines.pop_back();
    }
    return lines;
}

std::string Trimmed(std::string text) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Each change of a text redraws the whole line from the three kept strings. Range and position are
// ignored, since the percent text already says how far the work is. The destructor clears the
// line; it goes through the reference to the UI, so the view must be destroyed before the UI.
class CTerminalProgress : public CProgressView {
public:
    explicit CTerminalProgress(CTerminalUi& ui) : ui_(ui) {}
    ~CTerminalProgress() override { ui_.ProgressLine({}); }
    void SetCaption(const std::string& caption) override { caption_ = caption, Show(); }
    void SetStatusText(const std::string& text) override { status_ = text, Show(); }
    void SetRange(int, int) override {}
    void SetPosition(int) override {}
    void SetPercentText(const std::string& text) override { percent_ = Trimmed(text), Show(); }

private:
    void Show() { ui_.ProgressLine(caption_ + " " + status_ + (percent_.empty() ? "" : " " + percent_)); }

    CTerminalUi& ui_;
    std::string caption_;
    std::string status_;
    std::string percent_;
};

}  // namespace

std::string HeaderBlock(const std::string& text) {
    std::string header = text;
    if (header.rfind("+OK", 0) == 0) {
        // The server's reply line above the message.
        size_t lineEnd = header.find('\n');
        header = lineEnd == std::string::npos ? std::string() : header.substr(lineEnd + 1);
    }
    // Whichever form of empty line comes first ends the header. In "A: 1\n\nbody\r\n\r\n" the bare
    // one at 4 beats the CR LF one at 10, so the body's own blank line is not taken for the
    // header's end. With neither, the whole text counts as header.
    size_t end = header.find("\r\n\r\n");
    size_t bareEnd = header.find("\n\n");
    if (end == std::string::npos || (bareEnd != std::string::npos && bareEnd < end)) {
        end = bareEnd;
    }
    return end == std::string::npos ? header : header.substr(0, end);
}

std::string PreviewBlock(const std::string& text) {
    std::string header = HeaderBlock(text);
    std::string block;
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find('\n', start);
        std::string_view line(header.data() + start,
                              (end == std::string::npos ? header.size() : end) - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A CR inside a line is a control byte like any other.
        block += "  " + Printable(line) + "\n";
        start = end == std::string::npos ? header.size() : end + 1;
    }
    return block;
}

// The terminal checks are made once, here. Asking depends on the input and progress on the error
// output, so redirecting one leaves the other working.
CTerminalUi::CTerminalUi(int input, int output, int error)
    : input_(input),
      output_(output),
      error_(error),
      interactive_(IsTerminal(input)),
      progressShown_(IsTerminal(error)) {}

// An empty text means "clear", and writes the erase sequence only when a progress line is showing.
void CTerminalUi::ProgressLine(const std::string& text) {
    if (!progressShown_) {
        return;
    }
    if (text.empty()) {
        if (progressOnScreen_) {
            WriteText(error_, kClearLine);
        }
        progressOnScreen_ = false;
        return;
    }
    // One line: the status texts of commands carry their line ends.
    std::string line = text;
    // Done before Printable, which would show each line end as "?"; a real line break would also
    // move the cursor off the row that kClearLine erases.
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    WriteText(error_, kClearLine + Printable(line));
    progressOnScreen_ = true;
}

void CTerminalUi::Tell(const std::string& text) {
    ProgressLine({});
    std::string out;
    for (const std::string& line : Lines(text)) {
        out += "lorrow-cli: " + Printable(Trimmed(line)) + "\n";
    }
    WriteText(error_, out);
}

int CTerminalUi::ShowTimedMessage(const std::string& text, const std::string& caption) {
    FlushPendingWrites();
    Tell(caption.empty() ? text : caption + ": " + text);
    return -1;  // nobody pressed OK
}

void CTerminalUi::ShowMessageBox(const std::string& text, MessageIcon) {
    FlushPendingWrites();
    Tell(text);
}

bool CTerminalUi::AskYesNo(const std::string& text) {
    FlushPendingWrites();
    // The standing answer is no until a command sets it. AnswerQuestions also clears
    // askQuestions_, so its answer holds even at a terminal.
    if (!interactive_ || !askQuestions_) {
        return standingAnswer_;
    }
    ProgressLine({});
    std::string question;
    for (const std::string& line : Lines(text)) {
        question += (question.empty() ? "" : "\n") + Printable(line);
    }
    // An empty or unknown answer repeats the question. The end of the input counts as no, whatever
    // the standing answer is.
    for (;;) {
        WriteText(error_, question + " [y/n] ");
        std::string answer;
        if (!ReadLine(input_, answer)) {
            WriteText(error_, "\n");
            return false;
        }
        answer = Trimmed(answer);
        if (answer == "y" || answer == "Y" || answer == "yes") {
            return true;
        }
        if (answer == "n" || answer == "N" || answer == "no") {
            return false;
        }
    }
}

std::unique_ptr<CProgressView> CTerminalUi::CreateProgressView() {
    // Without a terminal the caller gets null instead of a view and has to test for it.
    if (!progressShown_) {
        return nullptr;
    }
    return std::make_unique<CTerminalProgress>(*this);
}

PreviewAnswer CTerminalUi::ShowPreview(const std::string& text) {
    FlushPendingWrites();
    // Ignore is the starting value, so only a typed accept or reject decides a post; without a
    // terminal, or when the input ends, it stays on the server.
    PreviewAnswer answer = PreviewAnswer::Ignore;
    if (interactive_) {
        ProgressLine({});
        WriteText(output_, "\nA post waits for moderation:\n" + PreviewBlock(text));
        for (;;) {
            WriteText(output_, kPreviewQuestion);
            std::string typed;
            if (!ReadLine(input_, typed)) {
                WriteText(output_, "\n");
                break;  // the input has ended: the post waits
            }
            typed = Trimmed(typed);
            if (typed == "a" || typed == "A" || typed == "accept") {
                answer = PreviewAnswer::Accept;
                break;
            }
            if (typed == "r" || typed == "R" || typed == "reject") {
                answer = PreviewAnswer::Reject;
                break;
            }
            if (typed == "i" || typed == "I" || typed == "ignore") {
                break;
            }
        }
    }
    // Reached for a typed "i" as well as for an unattended run. The sender, subject and date come
    // from the fields given to Watch, so nothing is recorded before that call, and the watched
    // object must still exist here.
    if (answer == PreviewAnswer::Ignore && fields_ != nullptr) {
        held_.push_back(
            CHeldPost{Trimmed(fields_->msgFrom), Trimmed(fields_->msgSubject), Trimmed(fields_->msgDate)});
    }
    return answer;
}

// No timer is started, only the period noted; a period of 0 or less is reported as failure.
bool CTerminalUi::StartCheckTimer(int milliseconds) {
    period_ = milliseconds;
    return milliseconds > 0;
}

}  // namespace lorrow::cli
