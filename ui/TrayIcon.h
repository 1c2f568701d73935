// CTrayIcon - the program's icon in the desktop's tray (a StatusNotifierItem
// on current desktops, through QSystemTrayIcon): it shows the state of the
// list server and offers Check Mail Now, Show and Quit.
//
// The state and the menu are kept whether or not a tray exists, so the
// window's hooks work the same everywhere; only a tray that the desktop
// offers shows them. The icon is the program's with a mark for the state
// (none when idle), and its tooltip says the state in words.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace lorrow::ui {

class CTrayIcon : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Checking, PostsWaiting, Failed };
    // Whether a tray is there: the desktop's answer, or fixed (tests).
    enum class Availability { System, Available, Unavailable };

    static constexpr const char* kHiddenText =
        "Lorrow keeps running in the tray and checks mail on schedule. Use Quit in its menu or File > Quit "
        "to stop it.";

    explicit CTrayIcon(Availability availability = Availability::System, QObject* parent = nullptr);
    ~CTrayIcon() override;

    // Available - a tray shows the icon now, so a hidden window can be
    // brought back from it.
    bool Available() const;

    // SetState - the state shown, with its detail (the failure, the posts
    // that wait) and the title the tooltip starts with (the list's window
    // title).
    void SetState(State state, const QString& detail = {});
    void SetTitle(const QString& title);
    State CurrentState() const { return state_; }
    QString ToolTip() const;
    QIcon Icon() const { return icon_; }

    // TellHidden - the window went to the tray: said once per run of the
    // program (through the tray's own message).
    void TellHidden();
    int TimesToldHidden() const { return toldHidden_; }

    QMenu* Menu() const { return menu_; }
    QAction* CheckNowAction() const { return checkNow_; }
    QAction* ShowAction() const { return show_; }
    QAction* QuitAction() const { return quit_; }
    // The desktop's icon, or nullptr without a tray.
    QSystemTrayIcon* SystemIcon() const { return systemIcon_; }

    // Set by the owner: what the menu's items (and a click on the icon) do.
    std::function<void()> onCheckNow;
    std::function<void()> onShow;
    std::function<void()> onQuit;

private:
    void Update();

    Availability availability_;
    QMenu* menu_;
    QAction* checkNow_;
    QAction* show_;
    QAction* quit_;
    QSystemTrayIcon* systemIcon_ = nullptr;
    State state_ = State::Idle;
    QString detail_;
    QString title_ = QStringLiteral("Lorrow");
    QIcon icon_;
    int toldHidden_ = 0;
};

}  // namespace lorrow::ui
