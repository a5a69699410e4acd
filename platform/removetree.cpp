/*
 * Carries QString paths to the std::string removals of removal.h. Each public function wraps its
 * namesake there in a lambda. removeWith() encodes the path, calls the lambda and turns the reason
 * back into a QString.
 */
#include "platform/removetree.h"

#include "platform/removal.h"

#include <QFile>

#include <functional>
#include <string>

namespace platform {

namespace {

using Removal = std::function<bool(const std::string&, std::string*)>;

bool removeWith(const Removal& removal, const QString& path, QString* errorText)
{
#ifdef Q_OS_WIN
    const QByteArray encoded = path.toUtf8();
#else
    const QByteArray encoded = QFile::encodeName(path);
#endif
    // With its size: a NUL inside the name must reach the removal, which refuses it.
    const std::string native(encoded.constData(), size_t(encoded.size()));
    std::string error;
    // A null errorText is passed on as null. Otherwise its text is replaced after a success too,
    // so an old message does not stay.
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
    // The std::string arguments pick the overload of removal.h, so this does not call itself.
    return removeWith([](const std::string& native, std::string* error) { return platform::removeTree(native, error); },
                      path, errorText);
}

bool removeTree(const QString& path, const RemovalOptions& options, QString* errorText)
{
    // Capturing options by reference is enough: removeWith() runs the removal before it returns.
    return removeWith(
        [&options](const std::string& native, std::string* error) { return platform::removeTree(native, options, error); },
        path, errorText);
}

bool clearFolder(const QString& path, QString* errorText)
{
    return removeWith([](const std::string& native, std::string* error) { return platform::clearFolder(native, error); },
                      path, errorText);
}

bool removeTreeOrEmptyMountPoint(const QString& path, QString* errorText)
{
    return removeWith(
        [](const std::string& native, std::string* error) { return platform::removeTreeOrEmptyMountPoint(native, error); },
        path, errorText);
}

} // namespace platform
