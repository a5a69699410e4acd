#include "app/singleinstance.h"

#include "ui/popup.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

namespace {

const QByteArray RaiseRequest = QByteArrayLiteral("raise\n");
const QByteArray RaiseAnswer = QByteArrayLiteral("raised\n");

}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? dataFolder() : QDir::cleanPath(folder))
{
}

SingleInstance::~SingleInstance()
{
    // The server goes first: a start that finds the lock free must not find a socket that answers.
    delete m_server;
    m_server = nullptr;
}

QString SingleInstance::dataFolder()
{
    // Not the application's own location: that follows the executable's name, and every copy
    // of the program must find the same lock.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Cartavolta");
}

QString SingleInstance::lockFilePath() const
{
    return m_folder + QStringLiteral("/wizard.lock");
}

QString SingleInstance::serverName() const
{
    // One name per lock, so per user and per data folder; short enough for a socket path.
    const QByteArray hash = QCryptographicHash::hash(QDir(m_folder).absolutePath().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("cartavolta-") + QString::fromLatin1(hash.toHex().left(20));
}

bool SingleInstance::acquire()
{
    if (m_lock)
        return true;
    QDir().mkpath(m_folder);
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // Stale only when its process is gone, however long a run takes.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        // A data folder that takes no lock file cannot be shared with another run either way:
        // the wizard still runs rather than not at all.
        qWarning("the wizard's lock %s could not be created", qPrintable(lockFilePath()));
    }
    m_lock = std::move(lock);

    // Under the lock, a socket left by a crashed run is only in the way.
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (!m_server->listen(serverName()))
        qWarning("the wizard cannot be reached by a second start: %s", qPrintable(m_server->errorString()));
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine(64) != RaiseRequest) {
                socket->disconnectFromServer();
                return;
            }
            // Answered first: what the window does about it is no business of the asking start.
            socket->write(RaiseAnswer);
            socket->flush();
            emit raiseRequested();
        });
    }
}

bool SingleInstance::askRunningToRaise(int timeoutMs) const
{
    QLocalSocket socket;
    // A wizard that has only just taken the lock may not listen yet: it gets a moment.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(serverName());
        if (socket.waitForConnected(timeoutMs))
            break;
        if (waited.elapsed() >= timeoutMs)
            return false;
        socket.abort();
        QThread::msleep(50);
    }
    socket.write(RaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (!reply.endsWith('\n') && reply.size() < 64) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        reply += socket.readAll();
    }
    return reply == RaiseAnswer;
}

void SingleInstance::tellAlreadyRunning()
{
    Popup::run(tr("Cartavolta is already running"),
               tr("Cartavolta is already open in another window. Only one can run at a time: please go on in "
                  "the window that is open."),
               QString(), tr("OK"));
}
