/*
 * Exchanges map folders by renaming them, so that a failure can be rolled back. replace() moves
 * the old folders into a run folder of their own, moves the new ones in, and deletes the run
 * folder last. Every successful move is recorded in a list, which undo() walks backwards. If the
 * process ends midway, the run folder remains on disk and restoreInterrupted() puts its contents
 * back.
 */
#include "pages/pc/mapfolderreplacement.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <functional>

namespace {

// exists() is false for a link that points nowhere, yet its name is taken all the same.
bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Removes the empty folders of a tree, deepest first; keeps everything that holds a file.
void removeEmptyTree(const QString& folder)
{
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& child : children)
        removeEmptyTree(child.absoluteFilePath());
    // rmdir() refuses a folder that is not empty; this is what keeps files, and links, which the
    // listing above leaves out.
    QDir().rmdir(folder);
}

}

// Cleaned paths have no trailing slash, which the joins with "/" and the path comparisons below
// count on.
MapFolderReplacement::MapFolderReplacement(const QString& mapsFolder, const QString& setAsideFolder)
    : m_mapsFolder(QDir::cleanPath(mapsFolder))
    , m_setAsideFolder(QDir::cleanPath(setAsideFolder))
{
}

QString MapFolderReplacement::setAsideFolderFor(const QString& mapsFolder)
{
    // For "/x/Maps" this is "/x/CartavoltaSetAside": a sibling is normally on the same volume,
    // where a rename copies no data.
    return parentOf(QDir::cleanPath(mapsFolder)) + QStringLiteral("/CartavoltaSetAside");
}

// Links are resolved on both sides before comparing. "/x/Maps/A/B" gives "A/B"; a missing folder,
// one outside, or the maps folder itself gives an empty string. The added slash keeps "/x/Maps2"
// from counting as inside "/x/Maps".
QString MapFolderReplacement::relativeToMaps(const QString& folder) const
{
    const QString maps = QFileInfo(m_mapsFolder).canonicalFilePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (maps.isEmpty() || canonical.isEmpty() || !canonical.startsWith(maps + QLatin1Char('/')))
        return QString();
    return canonical.mid(maps.size() + 1);
}

bool MapFolderReplacement::move(const QString& from, const QString& to, QList<Move>& done)
{
    if (nameTaken(to))
        return false;
    const QString parent = parentOf(to);
    const bool parentExisted = QFileInfo(parent).isDir();
    if (!QDir().mkpath(parent))
        return false;
    if (!QDir().rename(from, to)) {
        // Takes back parents made just above, but only within the set-aside folder.
        if (!parentExisted)
            removeEmptyParents(parent, m_setAsideFolder);
        return false;
    }
    done.append({ from, to });
    return true;
}

// Goes from the last move to the first. With removeWhenStuck, a folder that cannot return to its
// source is deleted, which frees its place for the old map.
void MapFolderReplacement::undo(QList<Move>& moves, bool removeWhenStuck)
{
    for (auto it = moves.crbegin(); it != moves.crend(); ++it) {
        QDir().mkpath(parentOf(it->from));
        if (nameTaken(it->from) || !QDir().rename(it->to, it->from)) {
            if (removeWhenStuck)
                QDir(it->to).removeRecursively();
            // A set-aside folder that cannot go back waits for restoreInterrupted().
        }
    }
    moves.clear();
}

void MapFolderReplacement::removeEmptyParents(const QString& folder, const QString& stopAt)
{
    QString current = QDir::cleanPath(folder);
    const QString stop = QDir::cleanPath(stopAt);
    while (current.startsWith(stop) && current.size() >= stop.size() && QDir().rmdir(current)) {
        if (current == stop)
            break;
        current = parentOf(current);
    }
}

bool MapFolderReplacement::replace(const QStringList& replacedFolders, const QStringList& incomingFolders)
{
    // Needed on a first installation too: relativeToMaps() gets no canonical path for a folder
    // that does not exist.
    QDir().mkpath(m_mapsFolder);
    // The time stamp is in UTC and runs from year to milliseconds, so sorting by name, as
    // restoreInterrupted() does, is sorting by age.
    QString run = m_setAsideFolder + QLatin1Char('/')
                  + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (int n = 2; nameTaken(run); ++n)
        run = run.section(QLatin1Char('~'), 0, 0) + QLatin1Char('~') + QString::number(n);

    // Outer folders first: a map folder inside another one goes aside with it.
    QStringList replaced;
    for (const QString& folder : replacedFolders) {
        const QString relative = relativeToMaps(folder);
        if (!relative.isEmpty() && !replaced.contains(relative))
            replaced.append(relative);
    }
    // "A" has no slash and "A/B" has one, so "A" moves first and "A/B" is then skipped by the
    // isDir() test below.
    std::sort(replaced.begin(), replaced.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) < b.count(QLatin1Char('/')); });

    QList<Move> setAside;
    QList<Move> movedIn;
    // The new folders must leave first, because they may occupy the places the old ones return to.
    // Only empty folders are removed afterwards, so an old map that is stuck stays in the run
    // folder.
    const auto giveUp = [&] {
        undo(movedIn, true);
        undo(setAside, false);
        removeEmptyTree(run);
        QDir().rmdir(m_setAsideFolder);
        return false;
    };

    for (const QString& relative : replaced) {
        const QString folder = m_mapsFolder + QLatin1Char('/') + relative;
        if (!QFileInfo(folder).isDir())
            continue;  // went aside with the folder around it
        if (!move(folder, run + QLatin1Char('/') + relative, setAside))
            return giveUp();
    }
    for (const QString& incoming : incomingFolders) {
        const QFileInfo source(incoming);
        if (!source.isDir())
            continue;  // came in with the folder around it
        // Lands directly in the maps folder under its own name, however deep it was before. A name
        // still taken by a folder that was not replaced fails the move and rolls everything back.
        if (!move(source.absoluteFilePath(), m_mapsFolder + QLatin1Char('/') + source.fileName(), movedIn))
            return giveUp();
    }

    QDir(run).removeRecursively();
    QDir().rmdir(m_setAsideFolder);
    return true;
}

void MapFolderReplacement::restoreInterrupted()
{
    const QFileInfoList runs =
        QDir(m_setAsideFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                             QDir::Name);
    // A set-aside folder goes back whole when its place is free. A folder whose place exists and
    // that is no map itself only led to deeper map folders: look inside it. Anything else stays.
    std::function<void(const QString&, const QString&)> restore = [&](const QString& setAside, const QString& place) {
        if (!nameTaken(place)) {
            QDir().mkpath(parentOf(place));
            QDir().rename(setAside, place);
            return;
        }
        // Example: the run holds "A/B", "A" exists among the maps and the set-aside "A" has no
        // Info.xml, so "B" alone is put back into "A".
        if (QFileInfo::exists(setAside + QStringLiteral("/Info.xml")) || !QFileInfo(place).isDir())
            return;
        const QFileInfoList children =
            QDir(setAside).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& child : children)
            restore(child.absoluteFilePath(), place + QLatin1Char('/') + child.fileName());
    };
    // Oldest run first: when two runs hold the same map, the older one takes the free place and
    // the later one stays set aside.
    for (const QFileInfo& run : runs) {
        const QFileInfoList entries =
            QDir(run.absoluteFilePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries)
            restore(entry.absoluteFilePath(), m_mapsFolder + QLatin1Char('/') + entry.fileName());
        removeEmptyTree(run.absoluteFilePath());
    }
    QDir().rmdir(m_setAsideFolder);
}
