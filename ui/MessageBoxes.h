// MessageBoxes - the plain message box and the Yes/No question every window
// uses, with the program's name as caption.
//
// A box that names no icon shows the exclamation icon. Both boxes are modal
// and run their own event loop until the operator answers.
//
// Tests install a hook (or a CMessageBoxRecorder) so that boxes are recorded
// and answered at once instead of blocking: while a hook is set, no window is
// shown and the hook's answer is the box's answer.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/OperatorUi.h"

class QWidget;

namespace lorrow::ui {

inline constexpr const char* kProgramName = "Lorrow";

struct CShownBox {
    std::string text;
    MessageIcon icon = MessageIcon::None;  // as shown (None became Exclamation)
    bool question = false;                 // a Yes/No question
};

// The hook answers a box: true for Yes (ignored for a plain box).
using MessageBoxHook = std::function<bool(const CShownBox&)>;

// SetMessageBoxHook - installs `hook` process-wide (empty: real boxes again);
// returns the hook it replaced.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

void ShowMessageBox(QWidget* parent, const std::string& text, MessageIcon icon = MessageIcon::None);
// True when the operator answered Yes.
bool AskYesNo(QWidget* parent, const std::string& text);

// CMessageBoxRecorder - for tests: records every box while it lives and
// answers questions from `answers` (Yes when empty); `onShow` runs inside
// each box, as a handler that the box's event loop dispatched would.
class CMessageBoxRecorder {
public:
    CMessageBoxRecorder();
    ~CMessageBoxRecorder();
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    std::vector<CShownBox> shown;
    std::deque<bool> answers;
    std::function<void(const CShownBox&)> onShow;

    std::vector<std::string> Texts() const;

private:
    MessageBoxHook previous_;
};

}  // namespace lorrow::ui
