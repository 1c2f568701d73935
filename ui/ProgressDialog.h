// CProgressDialog - the on-screen progress window that CProgressWindow
// drives: a caption, a one-line status text, the percentage above the middle
// of a progress bar.
//
// A modeless window over the main window, without close box; Enter and
// Escape do nothing, so the operator cannot close it. It closes when the
// engine discards it.
#pragma once

#include <QDialog>

#include "platform/OperatorUi.h"

class QLabel;
class QProgressBar;

namespace lorrow::ui {

class CProgressDialog : public QDialog, public CProgressView {
    Q_OBJECT

public:
    explicit CProgressDialog(QWidget* owner);

    void SetCaption(const std::string& caption) override;
    void SetStatusText(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetPosition(int position) override;
    void SetPercentText(const std::string& text) override;

    QString StatusText() const;
    QString PercentText() const;
    QProgressBar* Bar() const { return bar_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    QLabel* status_;
    QLabel* percent_;
    QProgressBar* bar_;
};

}  // namespace lorrow::ui
