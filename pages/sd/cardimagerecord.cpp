/*
 * Reads and writes a small text file that holds one line, the absolute path of the card image.
 * write() stores the path, clearOnceGone() deletes the file once the image it names is gone, and
 * removeLeftImage() deletes the image first, then leaves the record to clearOnceGone(). An image
 * that cannot be removed keeps its record.
 */
#include "pages/sd/cardimagerecord.h"

#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace CardImageRecord {

namespace {

QString recordedImage()
{
    QFile record(recordPath());
    // A missing, unreadable or over-64-KiB record reads as empty, which removeLeftImage() answers
    // by deleting it.
    if (!record.open(QIODevice::ReadOnly) || record.size() > 64 * 1024)
        return QString();
    return QString::fromUtf8(record.readAll()).trimmed();
}

}

QString recordPath()
{
    return SingleInstance::dataFolder() + QStringLiteral("/card-image-download");
}

bool write(const QString& imagePath)
{
    QDir().mkpath(SingleInstance::dataFolder());
    QSaveFile record(recordPath());
    // Absolute, because clearOnceGone() compares against the absolute path; the newline is trimmed
    // on reading.
    const QByteArray bytes = QFileInfo(imagePath).absoluteFilePath().toUtf8() + '\n';
    return record.open(QIODevice::WriteOnly) && record.write(bytes) == bytes.size() && record.commit();
}

bool clearOnceGone(const QString& imagePath)
{
    const QFileInfo image(imagePath);
    // exists() follows links, so a dangling link needs the second test.
    if (image.exists() || image.isSymLink())
        return false;
    if (recordedImage() == image.absoluteFilePath())
        QFile::remove(recordPath());
    return true;
}

void removeLeftImage()
{
    const QString image = recordedImage();
    if (image.isEmpty()) {
        QFile::remove(recordPath());
        return;
    }
    const QFileInfo info(image);
    // Only what the flow downloads into: a record that names anything else is not followed.
    if (info.fileName() != QLatin1String("gmapsupp.img") || info.isDir()) {
        QFile::remove(recordPath());
        return;
    }
    if ((info.exists() || info.isSymLink()) && !QFile::remove(image)) {
        qWarning("could not remove the image %s an earlier run left", qPrintable(image));
        return;
    }
    clearOnceGone(image);
}

}
