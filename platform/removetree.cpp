#include "platform/removetree.h"

#include "platform/removal.h"

#include <QFile>

#include <string>

namespace platform {

namespace {

using Removal = bool (*)(const std::string&, std::string*);

bool removeWith(Removal removal, const QString& path, QString* errorText)
{
#ifdef Q_OS_WIN
    const QByteArray encoded = path.toUtf8();
#else
    const QByteArray encoded = QFile::encodeName(path);
#endif
    // With its size: a NUL inside the name must reach the removal, which refuses it.
    const std::string native(encoded.constData(), size_t(encoded.size()));
    std::string error;
    const bool removed = removal(native, errorText ? &error : nullptr);
    if (errorText) {
#ifdef Q_OS_WIN
        *errorText = QString::fromStdString(error);
#else
        *errorText = QString::fromLocal8Bit(error.data(), qsizetype(error.size()));
#endif
    }
    return removed;
}

} // namespace

bool removeTree(const QString& path, QString* errorText)
{
    return removeWith(&platform::removeTree, path, errorText);
}

bool clearFolder(const QString& path, QString* errorText)
{
    return removeWith(&platform::clearFolder, path, errorText);
}

bool removeTreeOrEmptyMountPoint(const QString& path, QString* errorText)
{
    return removeWith(&platform::removeTreeOrEmptyMountPoint, path, errorText);
}

} // namespace platform
