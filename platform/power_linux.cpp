#include "platform/power.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

// On Linux the keep-awake request is a logind inhibitor lock: logind blocks idle sleep for as
// long as any copy of the file descriptor it hands out stays open.
namespace platform {
namespace {

// Short, so that a bus that accepts the call but never answers cannot freeze the GUI.
constexpr int InhibitCallTimeoutMs = 1000;

int heldLockFd = -1;

int takeInhibitorLock()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return -1;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Cartavolta")
         << QStringLiteral("Downloading a map") << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, InhibitCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const auto lock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!lock.isValid())
        return -1;
    // The reply's copy closes with the reply; keep our own.
    return ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}

} // namespace

void preventSleep()
{
    if (heldLockFd >= 0)
        return;
    heldLockFd = takeInhibitorLock();
}

void allowSleep()
{
    if (heldLockFd < 0)
        return;
    ::close(heldLockFd);
    heldLockFd = -1;
}

} // namespace platform
