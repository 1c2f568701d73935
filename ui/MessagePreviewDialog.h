// CMessagePreviewDialog - the moderation preview of a post on a moderated
// list: its header lines and first body lines, exactly as the server sent
// them, with the three answers.
//
//   "OK" (the default button)                  Accept   (result 1)
//   "Delete", Escape, or the close box         Reject   (result -1)
//   "Ignore"                                   Ignore   (result -2)
#pragma once

#include <QDialog>
#include <string>

#include "platform/OperatorUi.h"

class QPlainTextEdit;

namespace lorrow::ui {

class CMessagePreviewDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kAccept = 1;
    static constexpr int kReject = -1;
    static constexpr int kIgnore = -2;

    CMessagePreviewDialog(QWidget* parent, const std::string& text);

    // Show - runs the preview modally and returns the operator's answer.
    static PreviewAnswer Show(QWidget* parent, const std::string& text);

    QString PreviewedText() const;

protected:
    void reject() override;

private:
    QPlainTextEdit* text_;
};

}  // namespace lorrow::ui
