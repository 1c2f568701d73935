/*
 * Settles the folder to start on by trying several sources in a fixed order, and keeps the answer
 * in an INI file. Choose takes the first source that yields a folder and passes it to Remember;
 * Last and Recent read the stored values back, each opening the file anew. The question and the
 * folder chooser store nothing themselves: that is left to their caller.
 */
#include "ui/ListFolderChoice.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include "ui/MessageBoxes.h"
#include "ui/Text.h"

namespace lorrow::ui {

namespace {

constexpr const char* kLastKey = "ListFolder/Last";
constexpr const char* kRecentKey = "ListFolder/Recent";

// A relative path is taken from the current working folder, and ".." and extra slashes go:
// /home/u/a/../news/ becomes /home/u/news. Remember compares folders as plain text, so one folder
// needs one spelling; symbolic links are not resolved.
QString Absolute(const QString& folder) {
    return QDir::cleanPath(QDir(folder).absolutePath());
}

}  // namespace

CListFolderChoice::CListFolderChoice(QString configFile, CAsk ask)
    : configFile_(std::move(configFile)), ask_(std::move(ask)) {
    if (!ask_) {
        ask_ = [](const QString& offered) { return AskWithBox(nullptr, offered); };
    }
}

QString CListFolderChoice::DefaultConfigFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/lorrow/Lorrow.conf");
}

QString CListFolderChoice::OfferedFolder() {
    return QDir::home().filePath(QString::fromLatin1(kOfferedFolderName));
}

bool CListFolderChoice::HoldsList(const QString& folder) {
    // The names are listed and compared one by one because a plain existence test would follow the
    // file system's own rule on letter case. A missing folder gives an empty list, hence false.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (name.compare(QStringLiteral("Lorrow.ini"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("QKMList.dat"), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString CListFolderChoice::Choose(const QString& argument, const QString& workingFolder) {
    QString chosen;
    if (!argument.isEmpty()) {
        if (!QFileInfo(argument).isDir()) {
            ShowMessageBox(nullptr, "The list folder " + FromQt(argument) + " does not exist.",
                           MessageIcon::Stop);
            // A wrong argument ends the choice here instead of falling back to a folder the user
            // did not name.
            return {};
        }
        chosen = Absolute(argument);
    } else if (HoldsList(workingFolder)) {
        chosen = Absolute(workingFolder);
    } else if (QString last = Last(); !last.isEmpty() && QFileInfo(last).isDir()) {
        chosen = last;
    } else {
        QString picked = ask_(OfferedFolder());
        if (picked.isEmpty()) {
            return {};
        }
        chosen = Absolute(picked);
    }
    // A folder that cannot be remembered still works for this start.
    Remember(chosen);
    return chosen;
}

bool CListFolderChoice::Remember(const QString& folder) {
    QSettings settings(configFile_, QSettings::IniFormat);
    QStringList recent = settings.value(kRecentKey).toStringList();
    // A start on the folder used last changes nothing, and its file is left
    // alone: no rewrite and no sync to the disk at every start.
    if (settings.value(kLastKey).toString() == folder && recent.size() <= kRecentFolders &&
        recent.value(0) == folder && recent.count(folder) == 1) {
        return true;
    }
    // Removing before prepending moves a known folder up instead of repeating it: A B C D E with C
    // gives C A B D E, and with a new F gives F A B C D.
    recent.removeAll(folder);
    recent.prepend(folder);
    while (recent.size() > kRecentFolders) {
        recent.removeLast();
    }
    settings.setValue(kLastKey, folder);
    settings.setValue(kRecentKey, recent);
    // setValue alone does not show whether the file can be written; sync writes the values out, so
    // status is asked after it.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        ShowMessageBox(nullptr, "Unable to write " + FromQt(configFile_), MessageIcon::Exclamation);
        return false;
    }
    return true;
}

QString CListFolderChoice::Last() const {
    return QSettings(configFile_, QSettings::IniFormat).value(kLastKey).toString();
}

QStringList CListFolderChoice::Recent() const {
    return QSettings(configFile_, QSettings::IniFormat).value(kRecentKey).toStringList();
}

QString CListFolderChoice::AskWithBox(QWidget* parent, const QString& offered) {
    QMessageBox box(parent);
    box.setObjectName("listFolderQuestion");
    box.setWindowTitle(QString::fromLatin1(kProgramName));
    box.setIcon(QMessageBox::Question);
    box.setText(
        QStringLiteral("Lorrow keeps a mailing list in a folder of its own: its settings "
                       "(Lorrow.ini), members, messages and log. Which folder should it use?"));
    QPushButton* use = box.addButton(
        QString::fromLatin1(kUseOfferedText).arg(QDir::toNativeSeparators(offered)), QMessageBox::AcceptRole);
    QPushButton* choose = box.addButton(QString::fromLatin1(kChooseText), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(use);
    box.exec();
    if (box.clickedButton() == use) {
        // mkpath also makes missing parents and succeeds when the folder already exists.
        if (!QDir().mkpath(offered)) {
            ShowMessageBox(parent, "Unable to create the folder " + FromQt(offered), MessageIcon::Stop);
            return {};
        }
        return offered;
    }
    if (box.clickedButton() == choose) {
        return PickFolder(parent, QDir::homePath());
    }
    // Cancel and Escape end here; Choose takes the empty text as a refusal and remembers nothing.
    return {};
}

QString CListFolderChoice::PickFolder(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Open List Folder"), start);
}

}  // namespace lorrow::ui
