/*
 * Starts a Windows program detached from this process, directly on Windows and through Wine
 * elsewhere. The quotes are removed first, since QProcess takes the bare path as a separate
 * argument.
 */
#include "platform/launcher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace platform {
namespace {

QString withoutQuotes(const QString& quotedPath)
{
    QString path = quotedPath.trimmed();
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    return path;
}

#ifndef Q_OS_WIN
QString wineExecutable()
{
    // A non-empty setting wins over the search in PATH and is used as it stands.
    const QString chosen = qEnvironmentVariable("CARTAVOLTA_WINE");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}
#endif

} // namespace

bool startWindowsProgram(const QString& quotedPath)
{
    const QString path = withoutQuotes(quotedPath);
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return QProcess::startDetached(path, QStringList(), QString());
#else
    const QString wine = wineExecutable();
    if (wine.isEmpty())
        return false;
    return QProcess::startDetached(wine, QStringList{path});
#endif
}

} // namespace platform
