/*
 * Turns the tests' short map notation into entries, and folders on disk into lines that can be
 * compared as a list.
 */
#include "mapentry.h"

#include "temphome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

MapEntry MapEntry::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    // A missing part becomes empty: "a|7" gives folder "a", id "7" and no name.
    return { parts.value(0), parts.value(1), parts.value(2) };
}

QByteArray MapEntry::infoXml() const
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Info.xml"));
    TempHome::writeInfoXml(path, id, name);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QStringList filesWithContent(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        lines << QDir(root).relativeFilePath(path) + QLatin1Char('=') + QString::fromUtf8(file.readAll());
    }
    // The iterator promises no order, so comparisons need this.
    lines.sort();
    return lines;
}
