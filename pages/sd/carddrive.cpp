/*
 * Answers the card flow's questions about a drive by joining its root with fixed file paths and by
 * asking the platform's drive backend. A new image passes through here in order: hasRoomBeside()
 * tells whether the old one can stay, the copy goes to unfinishedImagePath(), and replaceImage()
 * then puts it in place, or removeUnfinishedImage() discards it. Nothing is cached, so each call
 * sees the drive as it is at that moment.
 */
#include "pages/sd/carddrive.h"

#include "platform/devicefile.h"
#include "platform/drives.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace CardDrive {

namespace {

std::string native(const QString& root)
{
    // The platform functions take std::string paths; toStdString() encodes them as UTF-8.
    return root.toStdString();
}

}

QList<Drive> removableDrives()
{
    const platform::DriveBackend& backend = platform::drives();
    QList<Drive> drives;
    for (const std::string& root : backend.listVolumeRoots()) {
        if (!backend.isRemovableDrive(root))
            continue;
        const QString qRoot = QString::fromStdString(root);
        const QString volume = QString::fromStdString(backend.volumeLabel(root));
        // Both values go in with one arg() call, so a volume label containing "%2" is not taken
        // for a placeholder.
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

ImageState imageState(const QString& root, qint64 expectedSize)
{
    const QFileInfo image(imagePath(root));
    if (!image.exists())
        return ImageState::Missing;
    // The whole || is the condition: with 1000 bytes expected a file of 400 is WrongLength, with
    // -1 it is Present.
    return expectedSize < 0 || image.size() == expectedSize ? ImageState::Present : ImageState::WrongLength;
}

QString unfinishedImagePath(const QString& root)
{
    return imagePath(root) + QStringLiteral(".part");
}

bool removeUnfinishedImage(const QString& root)
{
    // A card that is out is not asked (nor is a reader without its card).
    if (!isPresent(root))
        return false;
    const QString path = unfinishedImagePath(root);
    // remove() also fails when there was no file, so the result is false only if one is still
    // there.
    return QFile::remove(path) || !QFileInfo::exists(path);
}

bool hasRoomBeside(const QString& root, qint64 size)
{
    const qint64 free = freeBytes(root);
    // Unknown: the old image stays, and a copy that runs out of room fails without touching it.
    if (free < 0)
        return true;
    const QFileInfo unfinished(unfinishedImagePath(root));
    // With 300 bytes free and a leftover of 200, an image of 500 fits and one of 501 does not.
    return free + (unfinished.isFile() ? unfinished.size() : 0) >= size;
}

bool removeImage(const QString& root)
{
    const QString path = imagePath(root);
    return QFile::remove(path) || !QFileInfo::exists(path);
}

bool replaceImage(const QString& root, QString* errorText)
{
    std::string error;
    if (platform::replaceFile(native(unfinishedImagePath(root)), native(imagePath(root)), &error))
        return true;
    // Written on failure only, and the caller may pass null.
    if (errorText)
        *errorText = QString::fromStdString(error);
    return false;
}

bool isGpsUnit(const QString& root)
{
    if (QFileInfo::exists(root + QStringLiteral("/Garmin/GarminDevice.xml")))
        return true;
    return platform::drives().isGarminDevice(native(root)) && !hasImage(root);
}

bool isReadOnly(const QString& root)
{
    return platform::drives().isReadOnlyVolume(native(root));
}

bool isPresent(const QString& root)
{
    return platform::drives().isVolumePresent(native(root));
}

qint64 freeBytes(const QString& root)
{
    return platform::drives().freeBytes(native(root));
}

}
