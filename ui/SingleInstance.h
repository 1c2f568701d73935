// CSingleInstance - one window per list folder.
//
// The first process on a folder listens on a local (Unix-domain) socket named
// after the folder's canonical path, in the temporary folder; a later start
// on the same folder finds it there, asks it to raise its window and ends, so
// that two timers never work one folder and their counts never drift apart.
// Only the user's own processes can connect (the socket is the owner's
// alone). Plain sockets watched by the event loop: a network module loaded
// for this alone would lengthen every start.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>

class QSocketNotifier;

namespace lorrow::ui {

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(const QString& folder);
    ~CSingleInstance() override;

    // Claim - true when no other process has the folder (this one now
    // answers for it); false when another has it and was asked to raise its
    // window.
    bool Claim();

    // Runs when a later start on the folder asks for the window.
    std::function<void()> onRaise;

    // SocketName - the local socket's name for `folder`.
    static QString SocketName(const QString& folder);

private:
    bool AskToRaise();
    void Listen();
    void Accept();
    void ReadPeer(int fd, QSocketNotifier* notifier);

    std::string path_;  // the socket file: the temporary folder + SocketName
    int listening_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, std::string> peers_;  // connected peers: what each said so far
};

}  // namespace lorrow::ui
