#pragma once

#include "platform/removal.h"

#include <QString>

namespace platform {

// removeTree() of platform/removal.h for a path as the toolkit holds it: the same removal that
// never goes through a link, a junction or a mount point, with the path passed in the form the
// system expects (the file-name encoding here, UTF-8 on Windows). True when nothing of the path
// is left; otherwise false, with the reason in `errorText` when given.
bool removeTree(const QString& path, QString* errorText = nullptr);
// The same, stopped or spread over threads as `options` say.
bool removeTree(const QString& path, const RemovalOptions& options, QString* errorText = nullptr);
// clearFolder() and removeTreeOrEmptyMountPoint() of platform/removal.h, the same way.
bool clearFolder(const QString& path, QString* errorText = nullptr);
bool removeTreeOrEmptyMountPoint(const QString& path, QString* errorText = nullptr);

} // namespace platform
