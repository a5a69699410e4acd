#include "pages/sd/carddrive.h"

#include "platform/drives.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace CardDrive {

namespace {

std::string native(const QString& root)
{
    return root.toStdString();
}

}

QList<Drive> removableDrives()
{
    QList<Drive> drives;
    for (const std::string& root : platform::listVolumeRoots()) {
        if (!platform::isRemovableDrive(root))
            continue;
        const QString qRoot = QString::fromStdString(root);
        const QString volume = QString::fromStdString(platform::volumeLabel(root));
        drives.append({ qRoot, volume.isEmpty() ? qRoot : QCoreApplication::translate("InsertSDPage", "%1 (%2)").arg(volume, qRoot) });
    }
    return drives;
}

QString imageFolder(const QString& root)
{
    return root + QStringLiteral("/garmin");
}

QString imagePath(const QString& root)
{
    return root + QStringLiteral("/garmin/gmapsupp.img");
}

bool hasImage(const QString& root)
{
    return QFileInfo::exists(imagePath(root));
}

bool isGpsUnit(const QString& root)
{
    if (QFileInfo::exists(root + QStringLiteral("/Garmin/GarminDevice.xml")))
        return true;
    return platform::isGarminDevice(native(root)) && !hasImage(root);
}

bool isReadOnly(const QString& root)
{
    return platform::isReadOnlyVolume(native(root));
}

bool isPresent(const QString& root)
{
    return platform::isVolumePresent(native(root));
}

qint64 freeBytes(const QString& root)
{
    return platform::freeBytes(native(root));
}

}
