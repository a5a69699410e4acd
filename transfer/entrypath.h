#pragma once

#include <QString>

namespace QArchive {

// Turns the path an archive gives an entry into a clean relative path ("a/b/c", no empty, "."
// or ".." parts) when it stays below the folder it is unpacked into. Backslashes count as
// separators. Refused (returns false): absolute paths, drive letters ("C:/x", "C:x"), any ".."
// part and parts made only of dots and spaces; on Windows also ':' anywhere and parts ending in
// a dot or space, which the system would strip. An entry naming the folder itself ("./") gives
// an empty path.
bool cleanEntryPath(const QString& archivePath, QString* relativePath);

}
