/*
 * Picks the Wine executable and prepares the environment for programs started through it. The
 * chosen path is shared between threads under one mutex.
 */
#include "platform/wine.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace platform {
namespace {

QMutex chosenLock;
QString chosen;

} // namespace

QString wineExecutable()
{
    {
        const QMutexLocker locker(&chosenLock);
        if (!chosen.isEmpty())
            return chosen;
    }
    // Searched anew on each call, after the lock is released.
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

QString useWineExecutable(const QString& path)
{
    const QMutexLocker locker(&chosenLock);
    QString previous = chosen;
    chosen = path;
    return previous;
}

QProcessEnvironment wineEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // In /home/u, "pfx/../wine" becomes /home/u/wine; an unset or absolute prefix stays untouched.
    const QString prefix = environment.value(QStringLiteral("WINEPREFIX"));
    if (!prefix.isEmpty() && QDir::isRelativePath(prefix))
        environment.insert(QStringLiteral("WINEPREFIX"), QDir::cleanPath(QDir::current().absoluteFilePath(prefix)));
    return environment;
}

} // namespace platform
