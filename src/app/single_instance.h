#pragma once
// One running program per user. The first launch listens on a local socket
// in the user's runtime folder; a later launch hands its arguments to it and
// ends, so there is one tray icon and one timer.
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace pix {

// The socket's name: "pixmarsh.socket" in the user's runtime folder
// ($XDG_RUNTIME_DIR, private to the user).
QString instanceSocketName();

// Hands args (without the program's name) to the program already running;
// false when none answers.
bool tellRunningInstance(const QString& socketName, const QStringList& args);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    // Starts listening; a socket left by a program that ended without
    // removing it is replaced. False when the socket cannot be made.
    bool listen(const QString& socketName);

signals:
    // Another launch, with its arguments.
    void launched(const QStringList& args);

private:
    QLocalServer* server_;
};

}  // namespace pix
