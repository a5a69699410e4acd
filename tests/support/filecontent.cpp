/*
 * Reads a whole file; one that cannot be opened reads as empty.
 */
#include "filecontent.h"

#include <QFile>

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
