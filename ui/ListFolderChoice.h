// CListFolderChoice - which list folder the desktop program works on, and the
// folders it remembers for its user.
//
// A list folder holds one mailing list: Lorrow.ini, the member lists, the
// message files and the log. The program works on the folder named on its
// command line; else on the working folder when that already holds a list
// (a start from a terminal in the folder, as before); else on the folder used
// last, when it still exists; else it asks, offering ~/lorrow-list. A start
// from a desktop launcher (working folder the home folder, which holds no
// list) therefore never writes list files where the user did not choose.
//
// The folder used last and a few recent ones are kept in the user's own
// configuration (<config>/lorrow/Lorrow.conf, $XDG_CONFIG_HOME honoured),
// never in a list folder.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace lorrow::ui {

class CListFolderChoice {
public:
    static constexpr int kRecentFolders = 5;
    static constexpr const char* kOfferedFolderName = "lorrow-list";
    static constexpr const char* kUseOfferedText = "Use %1";
    static constexpr const char* kChooseText = "Choose Folder...";

    // The question of a first start: it gets the offered folder and returns
    // the folder picked, or an empty text when the user declined.
    using CAsk = std::function<QString(const QString& offered)>;

    // `configFile` is where the folders are remembered; `ask` replaces the
    // question (tests).
    explicit CListFolderChoice(QString configFile = DefaultConfigFile(), CAsk ask = {});

    static QString DefaultConfigFile();
    // OfferedFolder - ~/lorrow-list.
    static QString OfferedFolder();
    // HoldsList - true when `folder` holds Lorrow.ini or the mailing list's
    // file QKMList.dat (any letter case).
    static bool HoldsList(const QString& folder);

    // Choose - the folder to start on (absolute), by the rule above; an
    // empty text when the user declined the question or `argument` names no
    // folder (reported). The folder chosen is remembered.
    QString Choose(const QString& argument, const QString& workingFolder);
    // Remember - `folder` becomes the folder used last and the first of the
    // recent folders (at most kRecentFolders, no repeats); false when the
    // configuration cannot be written (reported).
    bool Remember(const QString& folder);
    QString Last() const;
    QStringList Recent() const;

    // AskWithBox - the question as a message box over `parent`: "Use
    // ~/lorrow-list" (made when missing), "Choose Folder..." (a folder
    // chooser) or Cancel.
    static QString AskWithBox(QWidget* parent, const QString& offered);
    // PickFolder - the folder chooser of File > Open List Folder...; empty
    // when cancelled.
    static QString PickFolder(QWidget* parent, const QString& start);

private:
    QString configFile_;
    CAsk ask_;
};

}  // namespace lorrow::ui
