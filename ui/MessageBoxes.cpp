/*
 * Shows a plain message or a Yes/No question as a modal box, or hands it to a replaceable hook.
 * Both public calls fill a CShownBox and pass it to one helper, which settles the icon, then calls
 * the process-wide hook if one is set and opens a real QMessageBox otherwise. The recorder
 * installs itself as that hook and puts the earlier one back when it ends.
 */
#include "ui/MessageBoxes.h"

#include <QMessageBox>

#include "ui/Text.h"

namespace lorrow::ui {

namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

QMessageBox::Icon QtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::None:
        case MessageIcon::Exclamation:
            break;
    }
    return QMessageBox::Warning;
}

bool Show(QWidget* parent, CShownBox box) {
    if (box.icon == MessageIcon::None) {
        // Settled before the hook runs, so that a recorder sees the icon a real box would show.
        box.icon = MessageIcon::Exclamation;
    }
    if (Hook()) {
        // Copied: the hook may replace itself while it runs.
        MessageBoxHook hook = Hook();
        return hook(box);
    }
    QMessageBox message(QtIcon(box.icon), kProgramName, ToQt(box.text),
                        box.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    message.setDefaultButton(box.question ? QMessageBox::Yes : QMessageBox::Ok);
    return message.exec() == QMessageBox::Yes;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

void ShowMessageBox(QWidget* parent, const std::string& text, MessageIcon icon) {
    Show(parent, CShownBox{text, icon, false});
}

bool AskYesNo(QWidget* parent, const std::string& text) {
    return Show(parent, CShownBox{text, MessageIcon::Question, true});
}

CMessageBoxRecorder::CMessageBoxRecorder() {
    // The hook holds this object's address, so nested recorders must end in reverse order of their
    // making, or a hook to a dead recorder is put back.
    previous_ = SetMessageBoxHook([this](const CShownBox& box) {
        shown.push_back(box);
        if (onShow) {
            onShow(box);
        }
        // Checked after onShow, which can therefore still queue the answer for this very box.
        if (!box.question || answers.empty()) {
            return true;
        }
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

CMessageBoxRecorder::~CMessageBoxRecorder() {
    SetMessageBoxHook(std::move(previous_));
}

std::vector<std::string> CMessageBoxRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const CShownBox& box : shown) {
        texts.push_back(box.text);
    }
    return texts;
}

}  // namespace lorrow::ui
