#include "ui/SingleInstance.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace lorrow::ui {

namespace {

constexpr int kAnswerMilliseconds = 1000;
constexpr int kRetryMilliseconds = 10;
constexpr char kRaise[] = "raise\n";
// A peer says no more than the request; more is not read.
constexpr size_t kRequestLimit = 64;

// Address - the abstract socket address of `name`: a NUL, then the name
// (not NUL-terminated); its length is what bind and connect are given.
bool Address(const std::string& name, sockaddr_un& address, socklen_t& length) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// SameUser - whether the process at the other end of `fd` runs as this one's
// user.
bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

}  // namespace

QString CSingleInstance::SocketName(const QString& folder) {
    QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) {
        canonical = QDir::cleanPath(QDir(folder).absolutePath());
    }
    // A hash: socket names are short, and a path may hold any character.
    QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("lorrow-%1-").arg(::geteuid()) + QString::fromLatin1(hash.left(32));
}

CSingleInstance::CSingleInstance(const QString& folder) : name_(SocketName(folder).toStdString()) {}

CSingleInstance::~CSingleInstance() {
    for (const auto& peer : peers_) {
        ::close(peer.first);
    }
    if (listening_ >= 0) {
        ::close(listening_);
    }
}

bool CSingleInstance::Claim() {
    // The name is taken: by this user's process on the folder, which is
    // asked for its window. One that has just taken it may not listen yet,
    // one whose queue is full makes the connection wait, and one that is
    // ending lets go of it: tried again for a while, as a busy first process
    // still answers for its folder. Else the program goes on unguarded
    // rather than not at all.
    for (int waited = 0; waited <= kAnswerMilliseconds; waited += kRetryMilliseconds) {
        switch (Listen()) {
            case Hold::Held:
            case Hold::Unavailable:  // no name to be had here: unguarded at once
                return true;
            case Hold::Taken:
                break;
        }
        switch (AskToRaise()) {
            case Answer::Raised:
                return false;
            case Answer::NotOurs:
                return true;
            case Answer::None:
                break;
        }
        ::usleep(kRetryMilliseconds * 1000);
    }
    return true;
}

// Listen - whether this process now holds the folder's name, another
// holds it, or no such name can be had here (a sandbox that refuses them).
CSingleInstance::Hold CSingleInstance::Listen() {
    sockaddr_un address;
    socklen_t length = 0;
    if (!Address(name_, address, length)) {
        return Hold::Unavailable;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return Hold::Unavailable;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        Hold hold = errno == EADDRINUSE ? Hold::Taken : Hold::Unavailable;
        ::close(fd);
        return hold;
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return Hold::Unavailable;
    }
    listening_ = fd;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
    return Hold::Held;
}

// AskToRaise - whether the process listening on the folder's name is this
// user's and was sent the request.
CSingleInstance::Answer CSingleInstance::AskToRaise() {
    sockaddr_un address;
    socklen_t length = 0;
    if (!Address(name_, address, length)) {
        return Answer::NotOurs;
    }
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        return Answer::NotOurs;
    }
    Answer answer = Answer::None;
    if (::connect(probe, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        answer = SameUser(probe) ? Answer::Raised : Answer::NotOurs;
    } else if (errno != ECONNREFUSED && errno != EAGAIN) {
        answer = Answer::NotOurs;  // none can be asked: no use waiting
    }
    if (answer == Answer::Raised) {
        pollfd writable{probe, POLLOUT, 0};
        if (::poll(&writable, 1, kAnswerMilliseconds) == 1) {
            (void)!::send(probe, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL);
        }
    }
    ::close(probe);
    return answer;
}

void CSingleInstance::Accept() {
    for (;;) {
        int peer = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            return;  // none waits (EAGAIN), or it went again
        }
        if (!SameUser(peer)) {
            ::close(peer);  // another user's process: not obeyed
            continue;
        }
        auto* watch = new QSocketNotifier(peer, QSocketNotifier::Read, this);
        connect(watch, &QSocketNotifier::activated, this, [this, peer, watch] { ReadPeer(peer, watch); });
        ReadPeer(peer, watch);
    }
}

// ReadPeer - reads what the peer sent: the request closes the connection
// and raises the window; so do, without raising, the peer's end, a failed
// read and more than a request says.
void CSingleInstance::ReadPeer(int fd, QSocketNotifier* notifier) {
    std::string& said = peers_[fd];
    bool done = false;
    while (!done) {
        char buffer[kRequestLimit];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // the rest is still to come
        }
        if (got > 0) {
            said.append(buffer, static_cast<size_t>(got));
        }
        done = got <= 0 || said.find(kRaise) != std::string::npos || said.size() > kRequestLimit;
    }
    bool raise = said.find(kRaise) != std::string::npos;
    peers_.erase(fd);
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(fd);
    if (raise && onRaise) {
        onRaise();
    }
}

}  // namespace lorrow::ui
