// ErrorBox - the library's modal message boxes (OK only).
//
// Boxes normally run a QMessageBox modally and return when it is dismissed.
// A hook, when set, receives each box instead; tests use it to record what
// was shown without waiting for an operator.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace qkdial {

struct CShownBox {
    QWidget* owner = nullptr;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

using MessageBoxHook = std::function<void(const CShownBox&)>;

// Replaces the box display (empty function: real boxes again).
void SetMessageBoxHook(MessageBoxHook hook);

// Shows `text` under `caption` over `owner` (may be null) and waits for OK.
void ShowBox(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon);

// An error box with the library's caption "QKDial".
void ShowErrorBox(QWidget* owner, const QString& text);

// The service's text for `code`, or `fallback` when it has none.
QString ServiceErrorText(std::uint32_t code, const QString& fallback);

// An 8-bit text for the screen: UTF-8 when it is valid UTF-8, else Latin-1
// byte for byte, so that no byte is lost on the way.
QString ToDisplay(const std::string& text);

}  // namespace qkdial
