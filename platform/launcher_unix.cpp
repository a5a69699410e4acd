/*
 * Hands a Windows program's unquoted path to Wine as its only argument, detached.
 */
#include "platform/launcher.h"
#include "platform/launcherpath.h"
#include "platform/wine.h"

#include <QProcess>
#include <QStringList>

namespace platform {

bool startWindowsProgram(const QString& quotedPath)
{
    // QProcess passes arguments without a shell, so quotes left in would become part of the file
    // name.
    const QString path = withoutQuotes(quotedPath);
    const QString wine = wineExecutable();
    if (path.isEmpty() || wine.isEmpty())
        return false;
    QProcess process;
    process.setProgram(wine);
    process.setArguments(QStringList { path });
    process.setProcessEnvironment(wineEnvironment());
    return process.startDetached();
}

} // namespace platform
