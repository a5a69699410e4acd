#pragma once

#include <QString>

namespace platform {

// The path inside the double quotes a program's command carries, trimmed; as given otherwise.
inline QString withoutQuotes(const QString& quotedPath)
{
    QString path = quotedPath.trimmed();
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    return path;
}

} // namespace platform
