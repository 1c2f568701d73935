// CTimedMessageDlg - the self-closing message box of unattended operation.
//
// Shows a text under a caption ("Lorrow Message" when none is given) with the
// program icon and OK, sounds the warning beep when it opens, and closes by
// itself after 10 seconds so that an error found during a check never holds
// the program up for long. Modal: its own event loop keeps the program's
// timers and sockets running while it is open.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QTimer;

namespace lorrow::ui {

class CTimedMessageDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kDefaultCaption = "Lorrow Message";
    static constexpr int kTimeoutMilliseconds = 10000;
    // What ShowMessage returns.
    static constexpr int kClosedByOperator = 1;
    static constexpr int kClosedByItself = -1;

    CTimedMessageDlg(QWidget* parent, const std::string& text, const std::string& caption);

    // ShowMessage - shows the box and waits for it to close: 1 when the
    // operator closed it (OK, Enter, Escape or the close box), -1 when its
    // time ran out.
    static int ShowMessage(QWidget* parent, const std::string& text, const std::string& caption);

    // For tests: the time before the box closes itself (0 restores the 10
    // seconds). The returned value is the previous setting.
    static int SetTimeoutForTests(int milliseconds);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QTimer* timer_;
    QLabel* text_;
};

}  // namespace lorrow::ui
