// lorrow-viewer - shows one text file read-only, the way Lorrow's view
// buttons open the message files. Raw bytes: valid UTF-8 shows as such, any
// other file byte for byte as Latin-1.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>

#include "ui/ProgramIcon.h"
#include "ui/Text.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("lorrow-viewer");
    QApplication::setWindowIcon(lorrow::ui::ProgramIcon());
    QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        return 2;
    }
    QFile file(arguments[1]);
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        QString text =
            lorrow::ui::ToQt(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        view.setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    } else {
        view.setPlainText(QStringLiteral("%1 cannot be opened: %2").arg(arguments[1], file.errorString()));
    }
    view.setWindowTitle(QFileInfo(arguments[1]).fileName());
    view.resize(760, 540);
    view.show();
    return application.exec();
}
