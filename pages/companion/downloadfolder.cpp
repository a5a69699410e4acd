/*
 * Builds the paths of the two companion downloads from the system's download location, asked for
 * on every call. The file names are fixed, so a repeated download aims at the same path.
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

bool ensureExists(QString* reason)
{
    const QString folder = path();
    // mkpath() also succeeds for a folder that already exists. When the system names no location,
    // the result is false and the reason stays untouched.
    if (!folder.isEmpty() && QDir().mkpath(folder))
        return true;
    // The system's words for the creation that failed.
    if (reason && !folder.isEmpty())
        *reason = qt_error_string();
    return false;
}

}
