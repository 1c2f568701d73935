// CMainWindow - the operator's console (dialog 102, "Lorrow Version 2.0"):
// the buttons, the next-check time, the member counts and the four message
// counts, the menu bar, the popup menu and every command.
//
// It holds the engine (CLorrowDlg) and the operator services the engine
// calls (CQtOperatorUi). Its fields are the engine's: the message counts in
// the settings copy, the next-check text and the member counts in the main
// window fields. Refresh writes every field into its control; read-back reads
// every control back with validation (DataExchange.h), in the order
// next-check, digest count, command count, digest members, list members,
// master count, private count (0 to 1000000).
//
// Every change of a count field's text that the operator types reads back
// all fields and then stores that field's count (CLorrowDlg::StoreCounter),
// whether or not the read-back succeeded. A refresh only shows the engine's
// values: it stores nothing, so a counter the engine just raised in memory
// reaches Lorrow.ini only when the engine stores it (a cycle at its commit).
//
// File > Open List Folder... and File > Recent List Folders end the window
// as File > Quit does and leave the folder picked in NextFolder, for the
// program to open a window on it (CLorrowApp).
//
// The window ends only through File > Quit (Ctrl+Q) or the tray's Quit,
// which release the member lists first; Escape and Enter (outside a button)
// do nothing. The close box hides the window to the tray when there is one,
// else asks whether to quit. A quit asked for during a check-mail cycle
// happens when the cycle has ended, and the status line says so.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "LorrowVersion.h"
#include "engine/LorrowDlg.h"
#include "ui/QtOperatorUi.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace lorrow::ui {

class CDataExchange;
class CListFolderChoice;

class CMainWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Lorrow Version " LORROW_VERSION;
    // The popup menu opens this far right of and below the top-left corner
    // of the client area when asked for from the keyboard.
    static constexpr int kPopupOffset = 5;

    // With `settingsFirst`, the window has the engine read the folder's
    // settings (OpenSettings) while it is made, before its first text: while
    // the font configuration may still be loading, a wait otherwise.
    CMainWindow(const std::string& configPath, CDialup& dialup, bool settingsFirst = false);
    ~CMainWindow() override;

    // StartUp - the engine's start-up (before the window is first shown),
    // with what `reads` read ahead when given.
    void StartUp(CStartUpReads* reads = nullptr);

    CLorrowDlg& Engine() { return engine_; }
    CQtOperatorUi& OperatorUi() { return ui_; }
    QMenu* PopupMenu() const { return popup_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    QWidget* InputArea() const { return inputArea_; }
    QLineEdit* CountField(MessageKind kind) const;

    void RefreshFields();
    bool ReadBackFields();

    // The commands.
    void CheckMail();
    void SendDigest();
    void ViewMessageFile(MessageKind kind);
    void Properties();
    void Reconcile();
    void ArchiveNotice(MessageKind kind);
    void ImportAddresses(bool digest);
    void ExportAddresses(bool digest);
    void Help();
    void About();
    void ShowPopupAtCorner();
    // OpenListFolder - closes the window to go on with `folder` (picked with
    // the folder chooser when empty); nothing when the window cannot close
    // now or `folder` is not a folder (reported).
    void OpenListFolder(const QString& folder = {});
    // Quit - ends the window (and with it the program, or the folder it
    // goes on with); during a check, once the check has ended, which the
    // status line says.
    void Quit();
    QLabel* StatusLine() const { return statusLine_; }

    // Set by the tray: hides the window to it and returns true, or false when
    // no tray is available (the close box then asks).
    std::function<bool()> hideToTray;
    // Set by the tray and the notifications: a check begins, a check ended
    // (status line set).
    std::function<void()> onCheckStarted;
    std::function<void()> onCheckEnded;

    static constexpr const char* kQuitQuestion =
        "Quit Lorrow? Mail is checked and posts are sent only while Lorrow runs.";
    static constexpr const char* kQuitAfterCheckText = "Lorrow will quit when the mail check ends.";

    // SetFolderChoice - the recent folders the File menu offers (none
    // without it).
    void SetFolderChoice(CListFolderChoice* choice) { folderChoice_ = choice; }
    // NextFolder - the folder asked for by Open List Folder, or empty.
    const QString& NextFolder() const { return nextFolder_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct CCountField {
        MessageKind kind;
        QLineEdit* edit;
    };

    void BuildControls(bool settingsFirst);
    void BuildMenus();
    void FillRecentMenu();
    // The field map that refresh and read-back both run.
    void ExchangeFields(CDataExchange& dx);
    void OnCountEdited(MessageKind kind);
    bool TakesInput() const;
    void RetryQuitLater();
    void ForgetWaitingPosts();
    // RunCheck - runs `check` (a check-mail cycle) and shows its outcome in
    // the status line, kept until the next check.
    void RunCheck(const std::function<bool()>& check);
    void ShowPostsWaiting(int count);

    QWidget* inputArea_;  // first: the operator services need it
    CQtOperatorUi ui_;
    CLorrowDlg engine_;

    QMenuBar* menuBar_ = nullptr;
    QWidget* controls_ = nullptr;
    QMenu* popup_ = nullptr;
    QLineEdit* nextCheck_ = nullptr;
    QPushButton* postsWaiting_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLineEdit* listMembers_ = nullptr;
    QLineEdit* digestMembers_ = nullptr;
    std::vector<CCountField> counts_;
    static constexpr int kCloseRetryMilliseconds = 200;
    bool quitPending_ = false;
    CListFolderChoice* folderChoice_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QString nextFolder_;
    bool refreshing_ = false;
};

}  // namespace lorrow::ui
