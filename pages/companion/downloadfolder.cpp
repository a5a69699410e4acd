/*
 * Derives the companion download paths from the system's download location on each call.
 */
#include "pages/companion/downloadfolder.h"

#include <QDir>
#include <QStandardPaths>

namespace DownloadFolder {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString baseCampInstaller()
{
    return path() + QStringLiteral("/install_basecamp.exe");
}

QString gpsDataArchive()
{
    return path() + QStringLiteral("/additional_gps_data.zip");
}

bool ensureExists()
{
    const QString folder = path();
    // An empty location fails before mkpath, which also succeeds for an existing folder.
    return !folder.isEmpty() && QDir().mkpath(folder);
}

}
