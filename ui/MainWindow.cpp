#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Files.h"
#include "ui/AboutDlg.h"
#include "ui/DataExchange.h"
#include "ui/FontWarmUp.h"
#include "ui/HelpWindow.h"
#include "ui/ListFolderChoice.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramIcon.h"
#include "ui/Text.h"
#include "ui/TextViewer.h"
#include "ui/settings/AddressTransfer.h"
#include "ui/settings/SettingsSheet.h"

namespace lorrow::ui {

namespace {

struct CViewButton {
    MessageKind kind;
    const char* name;        // object name
    const char* label;       // button label
    const char* countLabel;  // label of the count field beside it
    const char* file;        // the file looked for
    const char* missing;     // the notice when it is missing
};

// Top to bottom, as they stand in the window.
const CViewButton kViewButtons[] = {
    {MessageKind::Digest, "viewDigest", "View Current Digest", "Current Digest Message Count", "LRWDgst.DAT",
     "No Digest file (LRWDgst.dat) to view."},
    {MessageKind::Master, "viewMaster", "Master Message List", "Master Message Count", "LRWMsg.DAT",
     "No Master file (LRWMsg.dat) to view."},
    {MessageKind::Command, "viewCommand", "Command Message List", "Command Message Count", "LRWCmd.DAT",
     "No Command file (LRWCmd.dat) to view."},
    {MessageKind::Private, "viewPrivate", "Private Message List", "Private Message Count", "LRWPrivate.DAT",
     "No Private file (LRWPrivate.dat) to view."},
};

const CViewButton& ViewButton(MessageKind kind) {
    for (const CViewButton& button : kViewButtons) {
        if (button.kind == kind) {
            return button;
        }
    }
    return kViewButtons[0];
}

const char* CountFieldName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Digest:
            return "digestCount";
        case MessageKind::Master:
            return "masterCount";
        case MessageKind::Command:
            return "commandCount";
        case MessageKind::Private:
            break;
    }
    return "privateCount";
}

constexpr int kPrivateCountMaximum = 1000000;

const char* const kArchiveFirstLine = "This version does not have archiving. To manually archive:\n";

QLineEdit* ReadOnlyField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    // Shown as text on the window, not as a box to type in.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
    return field;
}

}  // namespace

CMainWindow::CMainWindow(const std::string& configPath, CDialup& dialup, bool settingsFirst)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      inputArea_(new QWidget(this)),
      ui_(*this, *inputArea_),
      engine_(configPath, ui_, dialup) {
    setObjectName("mainWindow");
    setWindowTitle(kCaption);
    setWindowIcon(ProgramIcon());
    inputArea_->setObjectName("inputArea");
    BuildControls(settingsFirst);

    ui_.onRefresh = [this] { RefreshFields(); };
    ui_.onReadBack = [this] { return ReadBackFields(); };
    ui_.onCheckTimer = [this] { RunCheck([this] { return engine_.OnCheckTimer(); }); };
    ui_.onPostsWaiting = [this](int count) { ShowPostsWaiting(count); };

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] {
        if (TakesInput()) {
            Help();
        }
    });
    // F5 checks now, as a refresh key does elsewhere.
    auto* checkNow = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(checkNow, &QShortcut::activated, this, [this] {
        if (TakesInput()) {
            CheckMail();
        }
    });
    auto* popup = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(popup, &QShortcut::activated, this, [this] {
        if (TakesInput()) {
            ShowPopupAtCorner();
        }
    });
    listMembers_->setText("0");
    digestMembers_->setText("0");
    // 324 x 157 dialog units; no maximise box, so a fixed size.
    setFixedSize(sizeHint().expandedTo(QSize(486, 255)));
}

CMainWindow::~CMainWindow() = default;

void CMainWindow::BuildControls(bool settingsFirst) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inputArea_);
    auto* area = new QVBoxLayout(inputArea_);
    area->setContentsMargins(0, 0, 0, 0);
    menuBar_ = new QMenuBar(inputArea_);
    area->setMenuBar(menuBar_);
    // The menus measure no text: made while the font configuration may
    // still be loading.
    BuildMenus();
    controls_ = new QWidget(inputArea_);
    area->addWidget(controls_);

    auto* grid = new QGridLayout(controls_);
    auto addButton = [this](const char* name, const char* label, auto handler) {
        auto* button = new QPushButton(label, controls_);
        button->setObjectName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    grid->addWidget(addButton("checkMail", "&Check Mail Now", [this] { CheckMail(); }), 0, 0);
    grid->addWidget(addButton("sendDigest", "Compile/Send &Digest Now", [this] { SendDigest(); }), 1, 0);

    if (settingsFirst) {
        engine_.OpenSettings();
    }
    // The group box measures its title at once: the first text of the
    // window, so the font configuration must be there.
    CFontWarmUp::Await();
    auto* nextBox = new QGroupBox("Next Scheduled Mail Check", controls_);
    auto* nextLayout = new QVBoxLayout(nextBox);
    nextCheck_ = ReadOnlyField(nextBox, "nextCheck");
    nextCheck_->setAlignment(Qt::AlignCenter);
    nextCheck_->setFrame(false);
    // Frameless, it shows on the box's own shade.
    QPalette clear = nextCheck_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    nextCheck_->setPalette(clear);
    nextLayout->addWidget(nextCheck_);
    grid->addWidget(nextBox, 0, 1, 1, 2);

    auto* membersBox = new QGroupBox(controls_);
    auto* membersLayout = new QGridLayout(membersBox);
    listMembers_ = ReadOnlyField(membersBox, "listMembers");
    digestMembers_ = ReadOnlyField(membersBox, "digestMembers");
    listMembers_->setMaximumWidth(80);
    digestMembers_->setMaximumWidth(80);
    membersLayout->addWidget(new QLabel("List Members", membersBox), 0, 0);
    membersLayout->addWidget(listMembers_, 0, 1);
    membersLayout->addWidget(new QLabel("Digest Members", membersBox), 0, 2);
    membersLayout->addWidget(digestMembers_, 0, 3);
    grid->addWidget(membersBox, 1, 1, 1, 2);

    int row = 2;
    for (const CViewButton& view : kViewButtons) {
        MessageKind kind = view.kind;
        grid->addWidget(addButton(view.name, view.label, [this, kind] { ViewMessageFile(kind); }), row, 0);
        auto* edit = new QLineEdit(controls_);
        edit->setObjectName(CountFieldName(kind));
        // The engine's initial values, shown before any change is handled:
        // the settings are not loaded yet, so nothing may be stored now.
        edit->setText("0");
        edit->setMaximumWidth(100);
        auto* label = new QLabel(view.countLabel, controls_);
        label->setBuddy(edit);
        grid->addWidget(label, row, 1, Qt::AlignRight);
        grid->addWidget(edit, row, 2);
        connect(edit, &QLineEdit::textChanged, this, [this, kind] { OnCountEdited(kind); });
        counts_.push_back({kind, edit});
        ++row;
    }
    // The posts a check kept for the operator's decision; a click brings the
    // window up and checks again, which shows them one by one.
    postsWaiting_ = new QPushButton(controls_);
    postsWaiting_->setObjectName("postsWaiting");
    postsWaiting_->setFlat(true);
    postsWaiting_->setAutoDefault(false);
    QSizePolicy keep = postsWaiting_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    postsWaiting_->setSizePolicy(keep);
    postsWaiting_->hide();
    connect(postsWaiting_, &QPushButton::clicked, this, [this] {
        showNormal();
        raise();
        activateWindow();
        CheckMail();
    });
    grid->addWidget(postsWaiting_, row++, 0, 1, 3);
    // The last check's outcome, kept until the next check.
    statusLine_ = new QLabel(controls_);
    statusLine_->setObjectName("statusLine");
    statusLine_->setWordWrap(true);
    statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(statusLine_, row++, 0, 1, 3);
    // The buttons share the widest one's width, with room on both sides of
    // its label.
    int widest = 0;
    const QList<QPushButton*> buttons = controls_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    for (QPushButton* button : buttons) {
        if (button == postsWaiting_) {
            continue;
        }
        widest = std::max(widest, button->sizeHint().width());
    }
    for (QPushButton* button : buttons) {
        button->setMinimumWidth(widest + button->fontMetrics().averageCharWidth() * 2);
    }
}

void CMainWindow::BuildMenus() {
    auto add = [this](QMenu* menu, const QString& text, auto handler) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QMenu* file = menuBar_->addMenu("&File");
    add(file, "&Open List Folder...", [this] { OpenListFolder(); });
    recentMenu_ = file->addMenu("&Recent List Folders");
    connect(recentMenu_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
    file->addSeparator();
    add(file, "&Properties/Preferences...", [this] { Properties(); });
    file->addSeparator();
    add(file, "Re&concile Message Counts", [this] { Reconcile(); });
    QMenu* archive = file->addMenu("&Archive Messages");
    add(archive, "List Messages", [this] { ArchiveNotice(MessageKind::Master); });
    add(archive, "Command Messages", [this] { ArchiveNotice(MessageKind::Command); });
    file->addSeparator();
    QMenu* import = file->addMenu("&Import Addresses...");
    add(import, "List", [this] { ImportAddresses(false); });
    add(import, "Digest", [this] { ImportAddresses(true); });
    QMenu* exportMenu = file->addMenu("&Export Addresses...");
    add(exportMenu, "List", [this] { ExportAddresses(false); });
    add(exportMenu, "Digest", [this] { ExportAddresses(true); });
    file->addSeparator();
    QAction* quit = add(file, "&Quit", [this] { Quit(); });
    quit->setObjectName("quit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+Q works while a check holds the input area: the quit then
    // follows the check.
    quit->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* help = menuBar_->addMenu("&Help");
    add(help, "&Help", [this] { Help(); });
    help->addSeparator();
    add(help, "&About", [this] { About(); });

    // The popup menu. The desktop's window menu takes no items of ours, so
    // the About command that would stand there is offered here.
    popup_ = new QMenu(this);
    popup_->setObjectName("popup");
    add(popup_, "Check Mail ", [this] { CheckMail(); });
    popup_->addSeparator();
    add(popup_, "Properties", [this] { Properties(); });
    popup_->addSeparator();
    add(popup_, "&About Lorrow...", [this] { About(); });
}

QLineEdit* CMainWindow::CountField(MessageKind kind) const {
    for (const CCountField& field : counts_) {
        if (field.kind == kind) {
            return field.edit;
        }
    }
    return nullptr;
}

void CMainWindow::StartUp(CStartUpReads* reads) {
    engine_.StartUp(reads);
}

void CMainWindow::ExchangeFields(CDataExchange& dx) {
    CSettings& settings = engine_.Context().settings;
    CMainWindowFields& window = engine_.Context().window;
    dx.Text(nextCheck_, window.nextCheckText);
    dx.Int(CountField(MessageKind::Digest), settings.digestCount);
    dx.Int(CountField(MessageKind::Command), settings.commandCount);
    dx.Int(digestMembers_, window.digestMemberCount);
    dx.Int(listMembers_, window.listMemberCount);
    dx.Int(CountField(MessageKind::Master), settings.masterCount);
    // The range is checked on read-back only.
    dx.Int(CountField(MessageKind::Private), settings.privateCount, 0, kPrivateCountMaximum);
}

void CMainWindow::RefreshFields() {
    // What a refresh shows is what the engine holds: nothing to store. The
    // engine stores its own counters (a cycle once, at its commit).
    refreshing_ = true;
    RunExchange(CDataExchange::Direction::Refresh, [&](CDataExchange& dx) { ExchangeFields(dx); });
    refreshing_ = false;
    // The title names the list, so that the windows of two lists tell apart.
    const std::string& listName = engine_.Context().settings.listName;
    setWindowTitle(listName.empty() ? QStringLiteral("Lorrow") : ToQt(listName) + " - Lorrow");
}

bool CMainWindow::ReadBackFields() {
    return RunExchange(CDataExchange::Direction::ReadBack, [&](CDataExchange& dx) { ExchangeFields(dx); });
}

void CMainWindow::OnCountEdited(MessageKind kind) {
    if (refreshing_) {
        return;  // shown by a refresh, not typed
    }
    // Stored whatever the read-back says: a field that is not a number
    // stores its unchanged count, one out of range the number typed.
    ReadBackFields();
    engine_.StoreCounter(kind);
}

bool CMainWindow::TakesInput() const {
    return inputArea_->isEnabled();
}

void CMainWindow::ForgetWaitingPosts() {
    if (!engine_.CheckMailRunning()) {
        ui_.ResetPostsWaiting();
    }
}

void CMainWindow::ShowPostsWaiting(int count) {
    postsWaiting_->setText(count == 1 ? QStringLiteral("1 post waits for you")
                                      : QStringLiteral("%1 posts wait for you").arg(count));
    postsWaiting_->setVisible(count > 0);
}

void CMainWindow::RunCheck(const std::function<bool()>& check) {
    if (engine_.CheckMailRunning()) {
        // Turned away (and logged): the running check reports its own end.
        check();
        return;
    }
    CEngineContext& context = engine_.Context();
    int posts = context.settings.masterCount;
    int commands = context.settings.commandCount;
    context.lastFailure = {};
    ForgetWaitingPosts();
    if (onCheckStarted) {
        onCheckStarted();
    }
    bool completed = check();
    QString when = QStringLiteral("Last check %1: ").arg(QTime::currentTime().toString("HH:mm"));
    if (context.lastFailure.Failed()) {
        statusLine_->setText(when + "failed, " + ToQt(context.lastFailure.Text()));
    } else if (completed) {
        int newPosts = context.settings.masterCount - posts;
        int newCommands = context.settings.commandCount - commands;
        statusLine_->setText(when + QStringLiteral("OK, %1 %2, %3 %4")
                                        .arg(newPosts)
                                        .arg(newPosts == 1 ? "post" : "posts")
                                        .arg(newCommands)
                                        .arg(newCommands == 1 ? "command" : "commands"));
    }
    if (quitPending_) {
        statusLine_->setText(statusLine_->text() + "\n" + kQuitAfterCheckText);
    }
    if (onCheckEnded) {
        onCheckEnded();
    }
}

void CMainWindow::CheckMail() {
    RunCheck([this] { return engine_.CheckMail(); });
}

void CMainWindow::SendDigest() {
    engine_.CompileAndSendDigest();
}

void CMainWindow::ViewMessageFile(MessageKind kind) {
    const CViewButton& view = ViewButton(kind);
    if (!FileExists(view.file)) {
        ui::ShowMessageBox(this, view.missing, MessageIcon::Information);
        return;
    }
    // A viewer that cannot be started is not reported.
    StartTextViewer(QString::fromStdString(ResolveName(view.file)));
}

void CMainWindow::Properties() {
    ShowSettingsSheet(this, engine_);
    // However the sheet was closed: its pages act on the lists at once.
    engine_.RecountMembers();
    RefreshFields();
}

void CMainWindow::Reconcile() {
    engine_.ReconcileCounts();
}

void CMainWindow::ArchiveNotice(MessageKind kind) {
    std::string text = kArchiveFirstLine;
    if (kind == MessageKind::Command) {
        text += "1. Rename \"LRWCmd.dat\" in the list folder (with the file manager).\n";
        text += "2. Start Lorrow and set the 'Command Message Count' to 0.";
    } else {
        text += "1. Rename \"LRWMsg.dat\" in the list folder (with the file manager).\n";
        text += "2. Start Lorrow and set the 'Master Message Count' to 0.";
    }
    ui::ShowMessageBox(this, text, MessageIcon::Information);
}

void CMainWindow::ImportAddresses(bool digest) {
    lorrow::ImportAddresses(this, engine_, digest);
    engine_.RecountMembers();
    RefreshFields();
}

void CMainWindow::ExportAddresses(bool digest) {
    lorrow::ExportAddresses(this, engine_, digest);
}

void CMainWindow::Help() {
    CHelpWindow::ShowContents(this);
}

void CMainWindow::About() {
    CAboutDlg about(this);
    about.exec();
}

void CMainWindow::FillRecentMenu() {
    recentMenu_->clear();
    const QStringList recent = folderChoice_ != nullptr ? folderChoice_->Recent() : QStringList();
    const QString current = QDir::currentPath();
    for (const QString& folder : recent) {
        if (folder == current) {
            continue;
        }
        QAction* action = recentMenu_->addAction(QDir::toNativeSeparators(folder));
        connect(action, &QAction::triggered, this, [this, folder] { OpenListFolder(folder); });
    }
    if (recentMenu_->isEmpty()) {
        recentMenu_->addAction("(none)")->setEnabled(false);
    }
}

void CMainWindow::OpenListFolder(const QString& folder) {
    if (!TakesInput()) {
        return;
    }
    QString picked = folder;
    if (picked.isEmpty()) {
        picked = CListFolderChoice::PickFolder(this, QDir::currentPath());
        if (picked.isEmpty()) {
            return;
        }
    }
    if (!QFileInfo(picked).isDir()) {
        ShowMessageBox(this, "The list folder " + FromQt(picked) + " does not exist.", MessageIcon::Stop);
        return;
    }
    nextFolder_ = QDir::cleanPath(QDir(picked).absolutePath());
    // While a check still runs the window ends after it.
    Quit();
}

void CMainWindow::ShowPopupAtCorner() {
    popup_->popup(controls_->mapToGlobal(QPoint(kPopupOffset, kPopupOffset)));
}

void CMainWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (!TakesInput()) {
        return;
    }
    if (event->reason() == QContextMenuEvent::Mouse) {
        popup_->popup(event->globalPos());
    } else {
        ShowPopupAtCorner();
    }
}

void CMainWindow::keyPressEvent(QKeyEvent* event) {
    if (!TakesInput()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the button that has the focus; elsewhere it does
        // nothing: a list server that runs on a timer never stops on a key.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        }
        event->accept();
        return;
    }
    // Escape reaches reject(), which does nothing.
    QDialog::keyPressEvent(event);
}

void CMainWindow::Quit() {
    if (engine_.CheckMailRunning() || !TakesInput()) {
        // A check still works on the member lists and saves them at its end:
        // releasing them now would save empty lists. The quit follows it.
        if (!quitPending_) {
            quitPending_ = true;
            statusLine_->setText(kQuitAfterCheckText);
            RetryQuitLater();
        }
        return;
    }
    quitPending_ = false;
    engine_.Close();
    done(QDialog::Accepted);
}

void CMainWindow::closeEvent(QCloseEvent* event) {
    // The close box never ends the program by itself: the window goes to
    // the tray when there is one, else the operator is asked.
    event->ignore();
    if (!TakesInput() && !engine_.CheckMailRunning()) {
        return;
    }
    if (hideToTray && hideToTray()) {
        hide();
        return;
    }
    if (engine_.CheckMailRunning()) {
        // No question inside a running check: it would hold the check up.
        Quit();
        return;
    }
    if (AskYesNo(this, kQuitQuestion)) {
        Quit();
    }
}

void CMainWindow::RetryQuitLater() {
    QTimer::singleShot(kCloseRetryMilliseconds, this, [this] {
        if (engine_.CheckMailRunning() || !TakesInput()) {
            RetryQuitLater();
        } else {
            Quit();
        }
    });
}

void CMainWindow::reject() {
    // Escape: nothing. The window quits only through File > Quit or the tray.
}

}  // namespace lorrow::ui
