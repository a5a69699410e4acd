/*
 * Picks the Wine executable; one mutex guards the override that both functions share across
 * threads.
 */
#include "platform/wine.h"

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
    // The PATH is searched anew on each call, after the lock is released.
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

QString useWineExecutable(const QString& path)
{
    const QMutexLocker locker(&chosenLock);
    QString previous = chosen;
    chosen = path;
    return previous;
}

} // namespace platform
