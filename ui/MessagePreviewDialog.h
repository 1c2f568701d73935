// CMessagePreviewDialog - the moderation preview of a post on a moderated
// list: who sent it, its subject and date, and its text decoded as a reader
// sees it, with the raw header one click away ("Show Header"), and the three
// answers.
//
//   "Accept"                                   Accept   (result 1)
//   "Reject"                                   Reject   (result -1)
//   "Later" (the default), Escape, close box   Ignore   (result -2)
//
// Leaving the window without an answer never deletes a post: it stays on the
// server and comes back at the next check.
#pragma once

#include <QDialog>
#include <string>

#include "platform/OperatorUi.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lorrow::ui {

class CMessagePreviewDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kAccept = 1;
    static constexpr int kReject = -1;
    static constexpr int kIgnore = -2;

    // `text` is the retrieved top of the post (a POP3 "+OK" line first, or
    // the message itself).
    CMessagePreviewDialog(QWidget* parent, const std::string& text);

    // Show - runs the preview modally and returns the operator's answer.
    static PreviewAnswer Show(QWidget* parent, const std::string& text);

    // The decoded text of the post, as shown.
    QString PreviewedText() const;

protected:
    void reject() override;

private:
    QPlainTextEdit* text_;
    QPlainTextEdit* header_;
};

}  // namespace lorrow::ui
