#include "ui/QtOperatorUi.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include "platform/PendingWrites.h"
#include "ui/LazyProgressView.h"
#include "ui/MessageBoxes.h"
#include "ui/MessagePreviewDialog.h"
#include "ui/TimedMessageDlg.h"

namespace lorrow::ui {

CQtOperatorUi::CQtOperatorUi(QWidget& window, QWidget& inputArea)
    : window_(window), inputArea_(inputArea), progress_(&window) {
    checkTimer_.setObjectName("checkTimer");
    QObject::connect(&checkTimer_, &QTimer::timeout, [this] {
        if (onCheckTimer) {
            onCheckTimer();
        }
    });
}

CQtOperatorUi::~CQtOperatorUi() {
    while (waitCursorDepth_ > 0) {
        EndWaitCursor();
    }
}

QWidget* CQtOperatorUi::Owner() const {
    // A window over a minimised main window can stay hidden with it, and a
    // question nobody sees would hold the check up until the operator looks:
    // such windows then stand on their own.
    return window_.isMinimized() ? nullptr : &window_;
}

void CQtOperatorUi::RefreshFields() {
    if (onRefresh) {
        onRefresh();
    }
}

bool CQtOperatorUi::ReadBackFields() {
    return onReadBack ? onReadBack() : true;
}

bool CQtOperatorUi::IsMainWindowMinimised() {
    return window_.isMinimized();
}

bool CQtOperatorUi::IsMainWindowEnabled() {
    return inputArea_.isEnabled();
}

void CQtOperatorUi::SetMainWindowEnabled(bool enabled) {
    inputArea_.setEnabled(enabled);
}

void* CQtOperatorUi::MainWindowHandle() {
    return &window_;
}

void CQtOperatorUi::BringMainWindowToFront() {
    window_.raise();
    window_.activateWindow();
}

void CQtOperatorUi::DispatchPendingEvents() {
    // Never waits: returns as soon as nothing is left to do.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int CQtOperatorUi::ShowTimedMessage(const std::string& text, const std::string& caption) {
    FlushPendingWrites();
    return CTimedMessageDlg::ShowMessage(Owner(), text, caption);
}

void CQtOperatorUi::ShowMessageBox(const std::string& text, MessageIcon icon) {
    FlushPendingWrites();
    ui::ShowMessageBox(Owner(), text, icon);
}

bool CQtOperatorUi::AskYesNo(const std::string& text) {
    FlushPendingWrites();
    return ui::AskYesNo(Owner(), text);
}

std::unique_ptr<CProgressView> CQtOperatorUi::CreateProgressView() {
    return progress_.CreateView();
}

void CQtOperatorUi::BeginProgressPhase() {
    progress_.BeginPhase();
}

void CQtOperatorUi::EndProgressPhase() {
    progress_.EndPhase();
}

PreviewAnswer CQtOperatorUi::ShowPreview(const std::string& text) {
    // A preview never takes the keyboard from another program: while the
    // window is hidden, minimised or not in front, the post stays on the
    // server for a decision later and the operator is told.
    bool inFront = window_.isVisible() && !window_.isMinimized() &&
                   QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (!inFront) {
        ++postsWaiting_;
        if (onPostsWaiting) {
            onPostsWaiting(postsWaiting_);
        }
        return PreviewAnswer::Ignore;
    }
    FlushPendingWrites();
    return CMessagePreviewDialog::Show(Owner(), text);
}

void CQtOperatorUi::ResetPostsWaiting() {
    postsWaiting_ = 0;
    if (onPostsWaiting) {
        onPostsWaiting(0);
    }
}

void CQtOperatorUi::BeginWaitCursor() {
    ++waitCursorDepth_;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CQtOperatorUi::EndWaitCursor() {
    if (waitCursorDepth_ == 0) {
        return;
    }
    --waitCursorDepth_;
    QApplication::restoreOverrideCursor();
}

bool CQtOperatorUi::StartCheckTimer(int milliseconds) {
    if (milliseconds <= 0) {
        return false;
    }
    checkTimer_.start(milliseconds);
    return checkTimer_.isActive();
}

void CQtOperatorUi::StopCheckTimer() {
    checkTimer_.stop();
}

void CQtOperatorUi::DailyLimitReached(int limit, const std::string& renewal) {
    if (onDailyLimitReached) {
        onDailyLimitReached(limit, renewal);
    }
}

}  // namespace lorrow::ui
