/*
 * Swaps map folders by renames listed in a JSON journal, so that a swap cut short can be undone or
 * completed from what is on disk. plan() turns the folder lists into ordered moves, swap() writes
 * the journal and performs them one by one, and a failed rename goes to rollBack(), which walks
 * the same list backwards. finish() deletes what a committed run set aside, either straight after
 * the swap or later through finishCommitted(). recoverInterrupted() goes through the run folders
 * on disk and picks rollBack(), finish() or, where no journal exists, recoverWithoutJournal(). The
 * Journal object is shared by these steps, and its `done` count has to follow the renames in
 * order.
 */
#include "core/mapfolderreplacement.h"

#include "core/testpause.h"
#include "platform/filesync.h"
#include "platform/removetree.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#ifdef CARTAVOLTA_WITH_SIMULATION
#endif
#include <algorithm>
#include <cerrno>
#include <functional>

namespace {

// Whether a run folder holds this file decides how recoverInterrupted() treats it, so renaming it
// would send existing runs down the path without a journal.
const QString JournalName = QStringLiteral(".cartavolta-journal.json");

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

// Compares text only, so both paths must be absolute and cleaned in the same way. The added slash
// keeps "/g/Maps2/A" from counting as inside "/g/Maps"; a folder is not inside itself either.
bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}


// Removes the empty folders of a tree, deepest first; keeps everything that holds a file.
void removeEmptyTree(const QString& folder)
{
    // Links are not listed, so the walk does not leave the tree through one. A folder that holds a
    // link is not empty and therefore stays.
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& child : children)
        removeEmptyTree(child.absoluteFilePath());
    // The emptiness test is rmdir itself: it fails on a folder that still has an entry, which is
    // how files and their parent folders survive.
    QDir().rmdir(folder);
}

// Removes `folder` and its parents while they are empty, up to and including `stopAt`.
void removeEmptyParents(const QString& folder, const QString& stopAt)
{
    QString current = QDir::cleanPath(folder);
    const QString stop = QDir::cleanPath(stopAt);
    // The first folder that rmdir refuses ends the climb, and a start outside `stopAt` removes
    // nothing.
    while ((current == stop || isInside(current, stop)) && QDir().rmdir(current)) {
        if (current == stop)
            break;
        current = parentOf(current);
    }
}


}

// Cleaning drops trailing slashes, which the prefix test in isInside() and the paths built by
// appending "/" depend on.
MapFolderReplacement::MapFolderReplacement(const QString& mapsFolder, const QString& setAsideFolder)
    : m_mapsFolder(QDir::cleanPath(mapsFolder))
    , m_setAsideFolder(QDir::cleanPath(setAsideFolder))
{
}

QString MapFolderReplacement::setAsideFolderFor(const QString& mapsFolder)
{
    // Cleaned first because the parent of "/g/Maps/" would otherwise come out as "/g/Maps", which
    // would put the set-aside folder inside the map folder.
    return parentOf(QDir::cleanPath(mapsFolder)) + QStringLiteral("/CartavoltaSetAside");
}

// Works in two passes: the first collects the folders that go, the second checks that no installed
// map outside that choice lies below one of them. `replaced` is filled only at the very end, so
// each refusal leaves it empty.
MapFolderReplacement::Choice MapFolderReplacement::chooseReplacedFolders(const QList<MapFolder>& installed,
                                                                         const QList<MapFolder>& incoming,
                                                                         const QList<int>& fids,
                                                                         const QList<int>& removeFids,
                                                                         QStringList* replaced)
{
    replaced->clear();
    QStringList chosen;
    for (const MapFolder& map : installed) {
        // -1 is the ID a MapFolder starts with, so a map without a known ID cannot match the
        // removal list.
        const bool listedForRemoval = map.id != -1 && removeFids.contains(map.id);
        if (!listedForRemoval && !fids.contains(map.id))
            continue;
        const bool broughtAgain = std::any_of(incoming.cbegin(), incoming.cend(),
                                              [&](const MapFolder& in) { return in.id == map.id; });
        // Removal by list needs no successor; a map that goes only because of `fids` does. With ID
        // 7 in `fids` and no incoming 7, the whole choice is refused.
        if (!listedForRemoval && !broughtAgain)
            return Choice::MapWithoutReplacement;
        chosen.append(QDir::cleanPath(map.path));
    }
    // A folder set aside takes along everything inside it, other maps too.
    for (const MapFolder& map : installed) {
        const QString path = QDir::cleanPath(map.path);
        if (chosen.contains(path))
            continue;
        // With "/m/A" chosen and an unchosen map in "/m/A/B", renaming A would carry B away, so
        // the answer is OtherMapInside. Had B been chosen as well, the check above would have
        // skipped it.
        if (std::any_of(chosen.cbegin(), chosen.cend(), [&](const QString& c) { return isInside(path, c); }))
            return Choice::OtherMapInside;
    }
    *replaced = chosen;
    return Choice::Ready;
}

QString MapFolderReplacement::journalFileOf(const QString& run)
{
    return run + QLatin1Char('/') + JournalName;
}

QString MapFolderReplacement::relativeToMaps(const QString& folder) const
{
    // Canonical paths resolve links and are empty for what does not exist, so a link inside the
    // map folder that leads elsewhere yields an empty result.
    const QString maps = QFileInfo(m_mapsFolder).canonicalFilePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (maps.isEmpty() || canonical.isEmpty() || !isInside(canonical, maps))
        return QString();
    // The extra 1 skips the slash: with "/g/Maps" (7 characters), "/g/Maps/A/B" gives "A/B". The
    // map folder itself was turned away above, so it cannot be set aside.
    return canonical.mid(maps.size() + 1);
}

QString MapFolderReplacement::newRunFolder() const
{
    // UTC in fixed-width fields makes the order by name the order in time, unaffected by daylight
    // saving. recoverInterrupted() lists the runs by name.
    const QString base = m_setAsideFolder + QLatin1Char('/')
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString run = base;
    for (int n = 2; nameTaken(run); ++n)
        run = base + QLatin1Char('~') + QString::number(n);
    return run;
}

QList<MapFolderReplacement::Move> MapFolderReplacement::plan(const QStringList& replacedFolders,
                                                             const QStringList& incomingFolders,
                                                             const QString& run) const
{
    // A map folder inside another replaced one goes aside with it.
    QStringList replaced;
    // A folder that is missing, outside the map folder or named twice drops out here without an
    // error.
    for (const QString& folder : replacedFolders) {
        const QString relative = relativeToMaps(folder);
        if (!relative.isEmpty() && QFileInfo(m_mapsFolder + QLatin1Char('/') + relative).isDir()
            && !replaced.contains(relative))
            replaced.append(relative);
    }
    // Fewer slashes come first, so "A" precedes "A/B". The loop below compares a folder only with
    // those already accepted and would miss an outer folder that came later.
    std::sort(replaced.begin(), replaced.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) < b.count(QLatin1Char('/')); });
    QList<Move> moves;
    QStringList outer;
    for (const QString& relative : replaced) {
        if (std::any_of(outer.cbegin(), outer.cend(), [&](const QString& o) { return isInside(relative, o); }))
            continue;
        outer.append(relative);
        // The relative path is kept below the run folder, so the run mirrors the map folder.
        // recoverWithoutJournal() relies on this to find where a folder belongs.
        moves.append({ Move::Aside, m_mapsFolder + QLatin1Char('/') + relative, run + QLatin1Char('/') + relative });
    }

    // Likewise a staged map folder inside another one comes in with it.
    QStringList incoming;
    for (const QString& folder : incomingFolders) {
        const QFileInfo source(folder);
        if (source.isDir() && !incoming.contains(source.absoluteFilePath()))
            incoming.append(source.absoluteFilePath());
    }
    for (const QString& source : incoming) {
        // Each source is compared with the complete list, so no sorting is needed here.
        if (std::any_of(incoming.cbegin(), incoming.cend(), [&](const QString& o) { return isInside(source, o); }))
            continue;
        // These moves follow all the Aside ones, so a new folder can take the name that a replaced
        // one has just given up.
        moves.append({ Move::In, source, m_mapsFolder + QLatin1Char('/') + QFileInfo(source).fileName() });
    }
    return moves;
}

bool MapFolderReplacement::perform(const Move& move) const
{
    // A taken target is refused before anything is renamed, even if only a dangling link holds the
    // name. mkpath is needed for nested folders: setting "A/B" aside requires "A" in the run
    // folder first.
    if (nameTaken(move.to) || !QDir().mkpath(parentOf(move.to)))
        return false;
    return QDir().rename(move.from, move.to);
}

bool MapFolderReplacement::replace(const QStringList& replacedFolders, const QStringList& incomingFolders)
{
    Journal journal;
    switch (swap(replacedFolders, incomingFolders, &journal)) {
    case Swap::NothingToMove:
        return true;
    case Swap::Failed:
        return false;
    case Swap::Committed:
        break;
    }
    // The result is not passed on because the new maps are already in place. If a folder could not
    // be deleted, the committed journal stays and recoverInterrupted() tries again.
    finish(journal);
    return true;
}

bool MapFolderReplacement::replaceUntilCommitted(const QStringList& replacedFolders,
                                                 const QStringList& incomingFolders, QString* run)
{
    run->clear();
    Journal journal;
    const Swap done = swap(replacedFolders, incomingFolders, &journal);
    if (done == Swap::Committed)
        *run = parentOf(journal.file);
    return done != Swap::Failed;
}

bool MapFolderReplacement::finishCommitted(const QString& run, const platform::RemovalOptions& options)
{
    Journal journal;
    // The run path is cleaned because read() checks the recorded paths against the journal's
    // parent folder as text.
    if (!read(journalFileOf(QDir::cleanPath(run)), &journal) || !journal.committed)
        return false;
    return finish(journal, options);
}

MapFolderReplacement::Swap MapFolderReplacement::swap(const QStringList& replacedFolders,
                                                      const QStringList& incomingFolders, Journal* journalOut)
{
    // The map folder must exist before planning: relativeToMaps() gets no canonical path for a
    // missing one.
    QDir().mkpath(m_mapsFolder);
    const QString run = newRunFolder();
    Journal& journal = *journalOut;
    journal.file = journalFileOf(run);
    journal.moves = plan(replacedFolders, incomingFolders, run);
    if (journal.moves.isEmpty())
        return Swap::NothingToMove;

    // Nothing moves before the journal that can undo it is on disk.
    if (!QDir().mkpath(run) || !write(journal)) {
        m_failure = QStringLiteral("cannot write the journal %1").arg(journal.file);
        QFile::remove(journal.file);
        removeEmptyParents(run, m_setAsideFolder);
        return Swap::Failed;
    }
    // A checkpoint that answers false returns without a rollback on purpose, since it stands for a
    // killed process that could not have rolled back either.
    if (!checkpoint())
        return Swap::Failed;

    for (const Move& move : std::as_const(journal.moves)) {
        if (!perform(move)) {
            // Saved at once, because the nameTaken() call below queries the file system and may
            // change errno.
            const int error = errno;
            m_failure = QStringLiteral("cannot rename %1 to %2: %3")
                            .arg(move.from, move.to,
                                 nameTaken(move.to) ? QStringLiteral("the name is taken") : qt_error_string(error));
            rollBack(journal);
            return Swap::Failed;
        }
        // Between the rename and the write below, the disk is one move ahead of the journal.
        // rollBack() allows for exactly this gap of one.
        ++journal.done;
        if (!checkpoint())
            return Swap::Failed;
        if (!write(journal)) {
            m_failure = QStringLiteral("cannot write the journal %1").arg(journal.file);
            rollBack(journal);
            return Swap::Failed;
        }
        if (!checkpoint())
            return Swap::Failed;
#ifdef CARTAVOLTA_WITH_SIMULATION
        // Test builds: a swap of more than one rename can be held after its first one.
        if (journal.done == 1 && journal.moves.size() > 1)
            pauseWhileMarked("CARTAVOLTA_PAUSE_SWAP");
#endif
    }

    // This is the turning point of a run: once this flag is on disk, recovery deletes the
    // set-aside folders instead of putting them back.
    journal.committed = true;
    if (!write(journal)) {
        m_failure = QStringLiteral("cannot write the journal %1").arg(journal.file);
        rollBack(journal);
        return Swap::Failed;
    }
    if (!checkpoint())
        return Swap::Failed;
    return Swap::Committed;
}

bool MapFolderReplacement::rollBack(Journal& journal)
{
    // The move after the last recorded one may have happened just before the run was cut short:
    // the disk tells. Every move is undone only when it is still in effect (its target is there
    // and its source free), so a rollback that was itself cut short can simply run again.
    for (int i = std::min(journal.done, int(journal.moves.size()) - 1); i >= 0; --i) {
        // With 3 moves and `done` at 1, the loop starts at index 1, the move that may have
        // happened unrecorded. With `done` at 3 it starts at index 2, the last one.
        const Move& move = journal.moves.at(i);
        const bool inEffect = nameTaken(move.to) && !nameTaken(move.from);
        if (inEffect) {
            QDir().mkpath(parentOf(move.from));
            if (!QDir().rename(move.to, move.from)) {
                // A new folder that cannot go back to the staging folder is removed; an old
                // one that cannot go back into the map folder waits for the next start.
                if (move.kind == Move::Aside || !platform::removeTree(move.to))
                    return false;
            }
        } else if (i < journal.done && nameTaken(move.to)) {
            // Both names are taken here, which blocks a recorded move. The unrecorded move at
            // index `done` is exempt: perform() refuses a taken target, so finding both names
            // taken just means it did not happen.
            return false;  // its place is taken: never overwrite to put it back
        }
        if (!checkpoint())
            return false;
        // Recorded after each step, so a resumed rollback starts at this index again, finds the
        // move no longer in effect and goes on to the one before.
        journal.done = i;
        if (!write(journal))
            return false;
        if (!checkpoint())
            return false;
    }
    // The journal goes only after every move has been dealt with; each early return above leaves
    // it for the next start.
    QFile::remove(journal.file);
    const QString run = parentOf(journal.file);
    removeEmptyTree(run);
    removeEmptyParents(parentOf(run), m_setAsideFolder);
    return true;
}

bool MapFolderReplacement::finish(const Journal& journal, const platform::RemovalOptions& options)
{
    bool removed = true;
    for (const Move& move : journal.moves) {
        // Moves of kind In are already where they belong once the run is committed, so only the
        // Aside targets are deleted.
        if (move.kind != Move::Aside)
            continue;
        if (options.stopRequested && options.stopRequested())
            return false;
        // removeTree() stands left of && so that it runs for each folder even after an earlier one
        // failed.
        removed = platform::removeTree(move.to, options) && removed;
        if (!checkpoint())
            return false;
    }
    if (!removed)
        return false;  // the journal stays, so the next start tries again
    QFile::remove(journal.file);
    if (!checkpoint())
        return false;
    const QString run = parentOf(journal.file);
    removeEmptyTree(run);
    removeEmptyParents(parentOf(run), m_setAsideFolder);
    return true;
}

void MapFolderReplacement::recoverInterrupted(const platform::RemovalOptions& options)
{
    const QFileInfoList runs =
        QDir(m_setAsideFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                             QDir::Name);
    for (const QFileInfo& runInfo : runs) {
        const QString run = runInfo.absoluteFilePath();
        const QString file = journalFileOf(run);
        // A run cut short between creating its folder and writing its first journal also lands
        // here; nothing had been moved yet, so there is no folder to restore.
        if (!QFileInfo::exists(file)) {
            recoverWithoutJournal(run);
            continue;
        }
        Journal journal;
        if (!read(file, &journal))
            continue;  // unreadable: touch nothing rather than guess
        if (journal.committed)
            finish(journal, options);
        else
            rollBack(journal);
    }
    // Succeeds only when no run folder is left, so runs still waiting for another attempt keep it
    // in place.
    QDir().rmdir(m_setAsideFolder);
}

void MapFolderReplacement::recoverWithoutJournal(const QString& run)
{
    // A set-aside folder goes back whole when its place is free. A folder whose place exists and
    // that is no map itself only led to deeper map folders: look inside it. A map whose place is
    // taken was replaced by the folder there now.
    std::function<void(const QString&, const QString&)> restore = [&](const QString& setAside, const QString& place) {
        if (!nameTaken(place)) {
            QDir().mkpath(parentOf(place));
            // One rename brings back the folder with everything below it, so there is no need to
            // descend further.
            QDir().rename(setAside, place);
            return;
        }
        if (QFileInfo::exists(setAside + QStringLiteral("/Info.xml")) || !QFileInfo(place).isDir()) {
            platform::removeTree(setAside);
            return;
        }
        const QFileInfoList children =
            QDir(setAside).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        // For a set-aside "A" without Info.xml whose place "Maps/A" exists, this tries "A/B"
        // against "Maps/A/B", one level at a time.
        for (const QFileInfo& child : children)
            restore(child.absoluteFilePath(), place + QLatin1Char('/') + child.fileName());
    };
    const QFileInfoList entries =
        QDir(run).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
        restore(entry.absoluteFilePath(), m_mapsFolder + QLatin1Char('/') + entry.fileName());
    removeEmptyTree(run);
}

bool MapFolderReplacement::write(const Journal& journal)
{
    QJsonArray moves;
    for (const Move& move : journal.moves)
        moves.append(QJsonObject { { QStringLiteral("kind"), move.kind == Move::Aside ? QStringLiteral("aside")
                                                                                      : QStringLiteral("in") },
                                   { QStringLiteral("from"), move.from },
                                   { QStringLiteral("to"), move.to } });
    const QJsonObject root { { QStringLiteral("moves"), moves },
                             { QStringLiteral("done"), journal.done },
                             { QStringLiteral("committed"), journal.committed } };
    // Replaced as a whole and on the device before the next rename: after a power cut the
    // journal is either the previous one or this one.
    QSaveFile file(journal.file);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QJsonDocument(root).toJson();
    // The order matters: flush() hands Qt's buffer to the system, flushToDevice() brings it to the
    // disk, and only then does commit() put the new file in the old one's place. A failure before
    // that leaves the previous journal untouched.
    if (file.write(bytes) != bytes.size() || !file.flush() || !platform::flushToDevice(file.handle()))
        return false;
    return file.commit();
}

bool MapFolderReplacement::read(const QString& file, Journal* journal) const
{
    QFile in(file);
    // Anything above 4 MiB (4,194,304 bytes) is rejected before it is loaded into memory.
    if (!in.open(QIODevice::ReadOnly) || in.size() > 4 * 1024 * 1024)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
    const QJsonObject root = document.object();
    if (!root.value(QStringLiteral("moves")).isArray() || !root.value(QStringLiteral("done")).isDouble())
        return false;
    journal->file = file;
    journal->moves.clear();
    for (const QJsonValue& value : root.value(QStringLiteral("moves")).toArray()) {
        const QJsonObject move = value.toObject();
        const QString kind = move.value(QStringLiteral("kind")).toString();
        const QString from = QDir::cleanPath(move.value(QStringLiteral("from")).toString());
        // Cleaning resolves ".." before the checks below; otherwise "/g/Maps/../x" would pass as
        // inside "/g/Maps" by its prefix.
        const QString to = QDir::cleanPath(move.value(QStringLiteral("to")).toString());
        // Only moves between this map folder and this run folder are ever undone or finished.
        const bool aside = kind == QLatin1String("aside");
        // An Aside move must have both ends in the known folders. For an In move only the target
        // can be checked, as this class does not know the staging folder; its source just must not
        // be empty.
        const bool valid = aside ? isInside(from, m_mapsFolder) && isInside(to, parentOf(file))
                                 : kind == QLatin1String("in") && isInside(to, m_mapsFolder) && !from.isEmpty();
        // One bad entry rejects the whole journal, because `done` counts positions in the list and
        // skipping an entry would shift them.
        if (!valid)
            return false;
        journal->moves.append({ aside ? Move::Aside : Move::In, from, to });
    }
    // Keeps the count within the list: with 3 moves, 9 becomes 3 and -1 becomes 0.
    journal->done = std::clamp(root.value(QStringLiteral("done")).toInt(), 0, int(journal->moves.size()));
    // A missing flag reads as false, so such a run is rolled back and not deleted.
    journal->committed = root.value(QStringLiteral("committed")).toBool();
    return true;
}
