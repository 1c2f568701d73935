#include "ErrorBox.h"

#include <QApplication>

#include "RasService.h"

namespace qkdial {

namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    Hook() = std::move(hook);
}

void ShowBox(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon) {
    if (Hook()) {
        Hook()(CShownBox{owner, caption, text, icon});
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No widgets without a QApplication: the text still reaches someone.
        qWarning("%s: %s", qPrintable(caption), qPrintable(text));
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

void ShowErrorBox(QWidget* owner, const QString& text) {
    ShowBox(owner, QStringLiteral("QKDial"), text, QMessageBox::Critical);
}

QString ServiceErrorText(std::uint32_t code, const QString& fallback) {
    char buffer[256] = {};
    if (RasGetErrorStringA(code, buffer, sizeof buffer) != kSuccess) {
        return fallback;
    }
    return ToDisplay(buffer);
}

QString ToDisplay(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() == bytes) {
        return decoded;
    }
    return QString::fromLatin1(bytes);
}

}  // namespace qkdial
