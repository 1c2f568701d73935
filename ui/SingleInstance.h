// CSingleInstance - one window per list folder.
//
// The first process on a folder listens on a local (Unix-domain) socket named
// after the user and the folder's canonical path; a later start on the same
// folder finds the name taken, asks the listener to raise its window and
// ends, so that two timers never work one folder and their counts never
// drift apart.
//
// The name is in the abstract namespace, not a file: it is taken and
// released by the kernel with the socket (none is left behind by a process
// that was killed, and two starts at once cannot both take it), and a start
// writes nothing to disk for it. Such a name is open to every user, so each
// side checks the other's credentials: a listener obeys only its own user's
// processes, and a start obeys only a listener of its own user (a name held
// by another user leaves the start unguarded, not stopped). Such names are
// seen within one network namespace: a start in a sandbox of its own is not
// kept out (the folder's lock still keeps its cycles apart). Plain sockets
// watched by the event loop: a network module loaded for this alone would
// lengthen every start.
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

    // SocketName - the local socket's name for `folder` (without the
    // abstract namespace's leading NUL).
    static QString SocketName(const QString& folder);

private:
    // What a start that finds the name taken learns from its holder.
    enum class Answer {
        Raised,   // this user's process: asked to raise its window
        NotOurs,  // another user's, or none can be asked
        None,     // no answer yet (not listening yet, queue full, ending)
    };

    // What a start's try to take the name gives.
    enum class Hold {
        Held,         // this process holds it now
        Taken,        // another holds it
        Unavailable,  // no such name can be had here
    };

    Hold Listen();
    Answer AskToRaise();
    void Accept();
    void ReadPeer(int fd, QSocketNotifier* notifier);

    std::string name_;  // SocketName
    int listening_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, std::string> peers_;  // connected peers: what each said so far
};

}  // namespace lorrow::ui
