/*
 * Builds drives out of plain subfolders of a temporary folder, each described by a small JSON
 * file, and installs a backend over that folder in place of the current one. insert and pull
 * change the folders while the backend is in use, and the static helpers put files on a drive by
 * the root that insert returned. The backend is shared by the whole process, so objects that
 * overlap must be destroyed in reverse order of creation.
 */
#include "simulateddrives.h"

#include "filecontent.h"

#include "simulation/drivefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

}

QByteArray SimulatedDrives::Drive::toJson() const
{
    QJsonObject object { { QStringLiteral("label"), label },         { QStringLiteral("removable"), removable },
                         { QStringLiteral("usb"), usb },             { QStringLiteral("vendor"), vendor },
                         { QStringLiteral("product"), product },     { QStringLiteral("readOnly"), readOnly },
                         { QStringLiteral("present"), present },
                         { QStringLiteral("corruptReadBack"), corruptReadBack } };
    // A negative value leaves the key out altogether, while 0 is written and describes a full
    // drive.
    if (freeBytes >= 0)
        object.insert(QStringLiteral("freeBytes"), QJsonValue(freeBytes)); // a whole number, kept exact
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The members are initialised in the order the class declares them: the folder first, then the
// backend that needs its path, then the installation that needs the backend. Reordering the
// declarations would break this.
SimulatedDrives::SimulatedDrives()
    : m_backend(std::make_unique<simulation::DriveFolder>(m_dir.path()))
    , m_previous(platform::installDriveBackend(m_backend.get()))
{
}

// This body runs before the members are destroyed, so the earlier backend is in place again before
// the simulated one and its folder go.
SimulatedDrives::~SimulatedDrives()
{
    platform::installDriveBackend(m_previous);
}

QString SimulatedDrives::root(const QString& name) const
{
    return QDir(m_dir.path()).absoluteFilePath(name);
}

QString SimulatedDrives::insert(const QString& name, const Drive& drive)
{
    const QString folder = root(name);
    QDir().mkpath(folder);
    const QString description = folder + QStringLiteral("/.drive.json");
    const QString draft = description + QStringLiteral(".new");
    if (!writeFile(draft, drive.toJson()))
        return QString();
    // QFile::rename refuses to replace an existing file, so the old description has to go first.
    // An empty string is returned if the draft cannot be written or renamed.
    QFile::remove(description);
    return QFile::rename(draft, description) ? folder : QString();
}

QString SimulatedDrives::insert(const QString& name)
{
    return insert(name, Drive());
}

bool SimulatedDrives::pull(const QString& name)
{
    return QDir(root(name)).removeRecursively();
}

QString SimulatedDrives::imagePath(const QString& root)
{
    return root + QStringLiteral("/garmin/gmapsupp.img");
}

QString SimulatedDrives::unfinishedImagePath(const QString& root)
{
    return imagePath(root) + QStringLiteral(".part");
}

bool SimulatedDrives::writeImage(const QString& root, const QByteArray& content)
{
    return writeFile(imagePath(root), content);
}

bool SimulatedDrives::writeImageOfSize(const QString& root, qint64 size)
{
    QDir().mkpath(root + QStringLiteral("/garmin"));
    QFile file(imagePath(root));
    // resize sets the length without writing data, so an image of several gigabytes costs little
    // time and, where sparse files are supported, hardly any disk space.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

bool SimulatedDrives::writeGarminDeviceXml(const QString& root)
{
    // The capital G matters on a case-sensitive file system: this folder is then a different one
    // from the "garmin" folder that holds the map image.
    return writeFile(root + QStringLiteral("/Garmin/GarminDevice.xml"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Device><Model><Description>GPS</Description>"
                     "</Model></Device>\n");
}

QByteArray SimulatedDrives::readImage(const QString& root)
{
    return fileContent(imagePath(root));
}
