#include "transfer/entrypath.h"

#include <QStringList>

namespace QArchive {

namespace {

bool isDriveLetter(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
        && path.at(0).unicode() < 128;
}

bool onlyDotsAndSpaces(const QString& part)
{
    for (const QChar c : part) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

}

bool cleanEntryPath(const QString& archivePath, QString* relativePath)
{
    QString path = archivePath;
    // Archives made on Windows may separate with backslashes; treating them as separators is
    // also what keeps "..\x" from climbing once the path reaches a Windows file system.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || isDriveLetter(path))
        return false;

    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (onlyDotsAndSpaces(part))
            return false;
#ifdef Q_OS_WIN
        if (part.contains(QLatin1Char(':')) || part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
            return false;
#endif
        parts << part;
    }
    *relativePath = parts.join(QLatin1Char('/'));
    return true;
}

}
