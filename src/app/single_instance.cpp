#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <memory>

namespace pix {

namespace {
// Arguments travel as UTF-8, each ended by a zero byte.
QByteArray encode(const QStringList& args) {
    QByteArray out;
    for (const QString& a : args) out += a.toUtf8() + '\0';
    return out;
}

QStringList decode(const QByteArray& bytes) {
    QStringList args;
    for (const QByteArray& a : bytes.split('\0')) args << QString::fromUtf8(a);
    args.removeLast();  // after the last zero byte
    return args;
}

constexpr int kWaitMs = 2000;
}  // namespace

QString instanceSocketName() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath("pixmarsh.socket");
}

bool tellRunningInstance(const QString& socketName, const QStringList& args) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(encode(args));
    const bool sent = socket.waitForBytesWritten(kWaitMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWaitMs);
    return sent;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, socket, [socket, received] { *received += socket->readAll(); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
                *received += socket->readAll();
                socket->deleteLater();
                emit launched(decode(*received));
            });
        }
    });
}

bool SingleInstance::listen(const QString& socketName) {
    // Asked first: a listen with access options replaces a socket in use.
    QLocalSocket probe;
    probe.connectToServer(socketName);
    if (probe.waitForConnected(500)) return false;
    // Nobody answers on it: a socket left behind by a program that crashed.
    QLocalServer::removeServer(socketName);
    return server_->listen(socketName);
}

}  // namespace pix
