#include "ui/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "ui/ProgramIcon.h"

namespace lorrow::ui {

namespace {

constexpr int kIconSize = 64;

// The program's icon with a round mark in its lower right corner.
QIcon MarkedIcon(const QColor& mark) {
    QPixmap pixmap = ProgramIcon().pixmap(kIconSize, kIconSize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, kIconSize / 16));
    painter.setBrush(mark);
    const int diameter = kIconSize * 7 / 16;
    painter.drawEllipse(kIconSize - diameter - 2, kIconSize - diameter - 2, diameter, diameter);
    painter.end();
    return QIcon(pixmap);
}

QString StateText(CTrayIcon::State state, const QString& detail) {
    switch (state) {
        case CTrayIcon::State::Checking:
            return QStringLiteral("Checking mail...");
        case CTrayIcon::State::PostsWaiting:
            return detail;
        case CTrayIcon::State::Failed:
            return QStringLiteral("The last check failed: ") + detail;
        case CTrayIcon::State::Idle:
            break;
    }
    return detail.isEmpty() ? QStringLiteral("Idle") : QStringLiteral("Idle; ") + detail;
}

}  // namespace

CTrayIcon::CTrayIcon(Availability availability, QObject* parent)
    : QObject(parent), availability_(availability), menu_(new QMenu) {
    menu_->setObjectName("trayMenu");
    checkNow_ = menu_->addAction(QStringLiteral("&Check Mail Now"));
    show_ = menu_->addAction(QStringLiteral("&Show"));
    menu_->addSeparator();
    quit_ = menu_->addAction(QStringLiteral("&Quit"));
    connect(checkNow_, &QAction::triggered, this, [this] {
        if (onCheckNow) {
            onCheckNow();
        }
    });
    connect(show_, &QAction::triggered, this, [this] {
        if (onShow) {
            onShow();
        }
    });
    connect(quit_, &QAction::triggered, this, [this] {
        if (onQuit) {
            onQuit();
        }
    });
    if (availability_ == Availability::System && QSystemTrayIcon::isSystemTrayAvailable()) {
        systemIcon_ = new QSystemTrayIcon(this);
        systemIcon_->setContextMenu(menu_);
        connect(systemIcon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason why) {
                    if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) && onShow) {
                        onShow();
                    }
                });
    }
    Update();
    if (systemIcon_ != nullptr) {
        systemIcon_->show();
    }
}

CTrayIcon::~CTrayIcon() {
    delete systemIcon_;
    delete menu_;
}

bool CTrayIcon::Available() const {
    switch (availability_) {
        case Availability::Available:
            return true;
        case Availability::Unavailable:
            return false;
        case Availability::System:
            break;
    }
    return systemIcon_ != nullptr && QSystemTrayIcon::isSystemTrayAvailable() && systemIcon_->isVisible();
}

void CTrayIcon::SetState(State state, const QString& detail) {
    state_ = state;
    detail_ = detail;
    Update();
}

void CTrayIcon::SetTitle(const QString& title) {
    title_ = title;
    Update();
}

QString CTrayIcon::ToolTip() const {
    return title_ + "\n" + StateText(state_, detail_);
}

void CTrayIcon::Update() {
    switch (state_) {
        case State::Idle:
            icon_ = ProgramIcon();
            break;
        case State::Checking:
            icon_ = MarkedIcon(QColor(0x1c, 0x71, 0xd8));  // blue
            break;
        case State::PostsWaiting:
            icon_ = MarkedIcon(QColor(0xe5, 0xa5, 0x0a));  // amber
            break;
        case State::Failed:
            icon_ = MarkedIcon(QColor(0xc0, 0x1c, 0x28));  // red
            break;
    }
    // No second check while one runs: its end is reported anyway.
    checkNow_->setEnabled(state_ != State::Checking);
    if (systemIcon_ != nullptr) {
        systemIcon_->setIcon(icon_);
        systemIcon_->setToolTip(ToolTip());
    }
}

void CTrayIcon::TellHidden() {
    if (toldHidden_ > 0) {
        return;
    }
    ++toldHidden_;
    if (systemIcon_ != nullptr) {
        systemIcon_->showMessage(QStringLiteral("Lorrow"), QString::fromLatin1(kHiddenText), icon_);
    }
}

}  // namespace lorrow::ui
