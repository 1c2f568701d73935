/*
 * Runs one dial as a modal dialog. Open takes the entry name and credentials from the shared
 * library state and starts an asynchronous dial, whose progress comes back as posted events that
 * event() hands to OnDialEvent. The dialog ends with result 1 once connected, or 0 on an error or
 * a cancel. The connection handle lives in the shared state, not in the window, so it outlasts a
 * successful dialog.
 */
#include "DialingWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <cstring>

#include "ErrorBox.h"
#include "LibraryState.h"
#include "Placement.h"
#include "StateText.h"

namespace qkdial {

namespace {

// Dialog units to pixels from the window's font, the way dialog templates
// are laid out: a unit is a quarter of the average character width across
// and an eighth of the character height down.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFontMetrics& metrics)
        : across(metrics.averageCharWidth()), down(metrics.height()) {}
    QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }
    // Multiplies before dividing to keep the precision: with an average width of 7 pixels, 171
    // units give 1197 / 4 = 299.
    int X(int units) const { return units * across / 4; }
    int Y(int units) const { return units * down / 8; }

private:
    int across;
    int down;
};

// Cuts a text that does not fit so that the terminator always has room: a field of 4 takes "abc"
// from "abcdef".
template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

CDialingWindow::CDialingWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DialDlgBox"));
    setWindowTitle(QStringLiteral("Dialing..."));
    setModal(true);
    const CDialogUnits units(fontMetrics());
    setFixedSize(units.X(171), units.Y(54));

    stateText = new QLabel(this);
    stateText->setObjectName(QStringLiteral("stateText"));
    stateText->setProperty("controlId", 300);
    stateText->setAlignment(Qt::AlignCenter);
    stateText->setGeometry(units.Rect(9, 9, 153, 13));

    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton->setProperty("controlId", 2);
    cancelButton->setGeometry(units.Rect(60, 33, 50, 13));
    cancelButton->setDefault(true);
    connect(cancelButton, &QPushButton::clicked, this, &CDialingWindow::OnCancel);
}

CDialingWindow::~CDialingWindow() {
    SetNotificationTarget(nullptr);
}

// The entry and login fields of State() must be filled in beforehand. True means only that the
// dial has started; its outcome arrives later through OnDialEvent.
bool CDialingWindow::Open() {
    CLibraryState& state = State();
    setWindowTitle(QStringLiteral("QKDial is dialing %1...").arg(ToDisplay(state.entryName)));

    RASDIALPARAMSA params;
    std::memset(&params, 0, sizeof params);
    params.dwSize = sizeof params;
    CopyField(params.szEntryName, state.entryName);
    CopyField(params.szUserName, state.userName);
    CopyField(params.szPassword, state.password);
    CopyField(params.szDomain, state.domain);

    // Set before the dial starts, because the notifier runs on another thread and may fire before
    // RasDialA returns.
    SetNotificationTarget(this);
    state.connection = 0;
    const std::uint32_t code = RasDialA(nullptr, nullptr, &params, 0, PostDialEvent, &state.connection);
    std::memset(&params, 0, sizeof params);  // the password lives no longer than needed
    if (code != kSuccess) {
        ShowErrorBox(this,
                     ServiceErrorText(code, QStringLiteral("Undefined RAS Dial Error (%1).").arg(code)));
        state.connection = 0;
        SetNotificationTarget(nullptr);
        done(0);
        return false;
    }
    PlaceOverOwner();
    return true;
}

void CDialingWindow::PlaceOverOwner() {
    QWidget* owner = parentWidget();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen != nullptr ? screen->geometry().size() : QSize(1 << 16, 1 << 16);
    // Without an owner the screen stands in for it.
    const QRect ownerRect = owner != nullptr ? owner->frameGeometry() : QRect(QPoint(0, 0), screenSize);
    move(CentreOver(ownerRect, size(), screenSize));
}

bool CDialingWindow::event(QEvent* event) {
    if (event->type() == kDialEventType) {
        const auto* dial = static_cast<CDialEvent*>(event);
        OnDialEvent(dial->state, dial->error);
        return true;
    }
    return QDialog::event(event);
}

void CDialingWindow::OnDialEvent(std::uint32_t state, std::uint32_t error) {
    char text[kStateTextSize];
    LoadStateText(state, text);
    stateText->setText(QString::fromLatin1(text));
    // An error is handled before the connected bit is looked at, so a notification carrying both
    // counts as a failure. The queued OnCancel closes the dialog only after this handler has
    // returned.
    if (error != 0) {
        ShowErrorBox(this, ServiceErrorText(error, QStringLiteral("Undefined RAS Dial Error.")));
        State().connection = 0;
        QMetaObject::invokeMethod(this, &CDialingWindow::OnCancel, Qt::QueuedConnection);
        return;
    }
    if ((state & kStateConnected) != 0) {
        // Dropped before closing, while State().connection keeps its handle, so the link stays up
        // for the caller.
        SetNotificationTarget(nullptr);
        done(1);
    }
}

// QDialog calls this for Escape and the window's close button, so both hang up just like the
// Cancel button. OnCancel ends with done(0), since calling reject() there would recurse.
void CDialingWindow::reject() {
    OnCancel();
}

void CDialingWindow::OnCancel() {
    CLibraryState& state = State();
    RasHangUpA(state.connection);
    state.connection = 0;
    SetNotificationTarget(nullptr);
    done(0);
}

}  // namespace qkdial
