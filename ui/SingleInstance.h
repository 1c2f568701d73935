// CSingleInstance - one window per list folder.
//
// The first process on a folder listens on a local socket named after the
// folder's canonical path; a later start on the same folder finds it there,
// asks it to raise its window and ends, so that two timers never work one
// folder and their counts never drift apart.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace lorrow::ui {

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(const QString& folder);

    // Claim - true when no other process has the folder (this one now
    // answers for it); false when another has it and was asked to raise its
    // window.
    bool Claim();

    // Runs when a later start on the folder asks for the window.
    std::function<void()> onRaise;

    // SocketName - the local socket's name for `folder`.
    static QString SocketName(const QString& folder);

private:
    QString name_;
    QLocalServer server_;
};

}  // namespace lorrow::ui
