#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

namespace QArchive {

// Turns the path an archive gives an entry into a clean relative path ("a/b/c", no empty, "."
// or ".." parts) when it stays below the folder it is unpacked into. Backslashes count as
// separators. Refused (returns false): absolute paths, drive letters ("C:/x", "C:x"), any ".."
// part and parts made only of dots and spaces; on Windows also ':' anywhere and parts ending in
// a dot or space, which the system would strip. An entry naming the folder itself ("./") gives
// an empty path.
bool cleanEntryPath(const QString& archivePath, QString* relativePath);

// The text of an entry name stored as `stored`: UTF-8 when the bytes are valid UTF-8, else code
// page 437, the ZIP format's own for names without its UTF-8 flag (Windows' built-in ZIP and
// older archivers write the machine's code page there; 437 keeps every such name distinct and
// readable for Western ones). One exception keeps Japanese names whole: see the .cpp.
QString decodeEntryName(const QByteArray& stored);

// "name (2).ext" for number 2: the number goes before the last extension; names without one,
// and names that are only an extension (".config"), get it at the end.
QString numberedFileName(const QString& fileName, int number);

// The paths one archive's entries take, to find two that would be one file or folder on
// Windows: letter case aside, a file named like another file or like a folder (given or
// implied by a deeper path). A folder may be named any number of times.
class EntryPathClaims
{
public:
    // Records `relativePath` (a clean path); false, with the earlier entry's path in *earlier,
    // when it clashes with one recorded before.
    bool claim(const QString& relativePath, bool folder, QString* earlier);
    // Whether any entry takes this path, letter case aside.
    bool contains(const QString& relativePath) const;

private:
    struct Claim
    {
        QString path;
        bool folder = false;
    };
    QHash<QString, Claim> m_claims;  // by case-folded path
    QSet<QString> m_claimedFolders;  // as named: claimed as folders, with every folder above
};

}
