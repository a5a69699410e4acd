#include "platform/wine.h"

#include <QStandardPaths>

namespace platform {

QString wineExecutable()
{
    const QString chosen = qEnvironmentVariable("CARTAVOLTA_WINE");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

} // namespace platform
