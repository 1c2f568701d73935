#include "ui/SingleInstance.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace lorrow::ui {

namespace {

constexpr int kAnswerMilliseconds = 1000;
constexpr char kRaise[] = "raise\n";
// A peer says no more than the request; more is not read.
constexpr size_t kRequestLimit = 64;

bool Address(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

QString CSingleInstance::SocketName(const QString& folder) {
    QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) {
        canonical = QDir::cleanPath(QDir(folder).absolutePath());
    }
    // A hash: socket names are short, and a path may hold any character.
    QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("lorrow-") + QString::fromLatin1(hash.left(32));
}

CSingleInstance::CSingleInstance(const QString& folder)
    : path_(QDir(QDir::tempPath()).filePath(SocketName(folder)).toStdString()) {}

CSingleInstance::~CSingleInstance() {
    for (const auto& peer : peers_) {
        ::close(peer.first);
    }
    if (listening_ >= 0) {
        ::close(listening_);
        ::unlink(path_.c_str());
    }
}

bool CSingleInstance::Claim() {
    if (AskToRaise()) {
        return false;
    }
    // Nobody answers: a socket file left by a process that ended is stale.
    // Should listening fail, the program goes on unguarded rather than not
    // at all.
    ::unlink(path_.c_str());
    Listen();
    return true;
}

// AskToRaise - true when a process listens on the folder's socket and was
// sent the request.
bool CSingleInstance::AskToRaise() {
    sockaddr_un address;
    if (!Address(path_, address)) {
        return false;
    }
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        return false;
    }
    // A listener whose queue is full makes the connection wait: tried again
    // for a while, as a busy first process still answers for its folder.
    bool connected = false;
    for (int waited = 0; waited <= kAnswerMilliseconds; waited += 10) {
        if (::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            connected = true;
            break;
        }
        if (errno != EAGAIN) {
            break;
        }
        ::usleep(10000);
    }
    if (connected) {
        pollfd writable{probe, POLLOUT, 0};
        if (::poll(&writable, 1, kAnswerMilliseconds) == 1) {
            (void)!::send(probe, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL);
        }
    }
    ::close(probe);
    return connected;
}

void CSingleInstance::Listen() {
    sockaddr_un address;
    if (!Address(path_, address)) {
        return;
    }
    // Made in a folder of the owner's alone and given the owner's mode there,
    // then moved into place: no other user can connect at any moment.
    std::string folder = QDir::tempPath().toStdString() + "/.lorrow-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return;
    }
    const std::string inside = folder + "/s";
    sockaddr_un made;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = fd >= 0 && Address(inside, made) &&
              ::bind(fd, reinterpret_cast<sockaddr*>(&made), sizeof made) == 0 &&
              ::chmod(inside.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, SOMAXCONN) == 0 &&
              ::rename(inside.c_str(), path_.c_str()) == 0;
    ::unlink(inside.c_str());
    ::rmdir(folder.c_str());
    if (!ok) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    listening_ = fd;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
}

void CSingleInstance::Accept() {
    for (;;) {
        int peer = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            return;  // none waits (EAGAIN), or it went again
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
