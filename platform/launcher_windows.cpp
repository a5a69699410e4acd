/*
 * Starts a Windows program detached under its unquoted path, with no arguments and no working
 * directory given.
 */
#include "platform/launcher.h"
#include "platform/launcherpath.h"

#include <QProcess>
#include <QStringList>

namespace platform {

bool startWindowsProgram(const QString& quotedPath)
{
    const QString path = withoutQuotes(quotedPath);
    if (path.isEmpty())
        return false;
    return QProcess::startDetached(path, QStringList(), QString());
}

} // namespace platform
