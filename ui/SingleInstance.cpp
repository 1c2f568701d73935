#include "ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace lorrow::ui {

namespace {

constexpr int kAnswerMilliseconds = 1000;
constexpr char kRaise[] = "raise\n";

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

CSingleInstance::CSingleInstance(const QString& folder) : name_(SocketName(folder)) {
    // Only this user's processes may ask.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            auto read = [this, peer] {
                if (peer->readAll().contains("raise") && onRaise) {
                    onRaise();
                }
            };
            connect(peer, &QLocalSocket::readyRead, this, read);
            if (peer->bytesAvailable() > 0) {
                read();
            }
        }
    });
}

bool CSingleInstance::Claim() {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(kAnswerMilliseconds)) {
        probe.write(kRaise);
        probe.waitForBytesWritten(kAnswerMilliseconds);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket file left by a process that ended is stale.
    // Should listening fail, the program goes on unguarded rather than not
    // at all.
    QLocalServer::removeServer(name_);
    server_.listen(name_);
    return true;
}

}  // namespace lorrow::ui
