#pragma once

#include "platform/removal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Replaces map folders in the Garmin map folder so that the installed map is never lost: the
// folders to replace are first set aside by a rename (into a run folder of their own beside the
// map folder, on the same volume, where map programs do not look for maps), the new folders are
// moved in, and only when every move succeeded is what was set aside deleted.
//
// Every run keeps a journal in its run folder: written before the first rename, brought up to
// date after each one, and marked committed once the new folders are all in place. Whatever
// cuts a run short (a failed rename, the process killed, the machine going down), the journal
// says what to do with it: before the commit, everything moved so far goes back where it came
// from; after it, only the deletion of the set-aside folders is left to finish. A set-aside
// folder is only ever deleted under a committed journal, so a half-deleted one never comes back.
class MapFolderReplacement
{
public:
    // `mapsFolder`: the Garmin map folder. `setAsideFolder`: where replaced folders wait; each
    // run uses a subfolder of its own, keeping the folders' paths relative to `mapsFolder`.
    MapFolderReplacement(const QString& mapsFolder, const QString& setAsideFolder);

    // Sets `replacedFolders` (inside the map folder) aside, then moves each of `incomingFolders`
    // into the map folder under its own name. True when all of it succeeded, and the set-aside
    // folders are deleted then. False when a rename failed (a name already taken, a locked
    // folder...): the map folder is then as it was before, and the incoming folders are back
    // where they were (or gone, when one could not go back).
    bool replace(const QStringList& replacedFolders, const QStringList& incomingFolders);
    // replace() up to the commit: true once the new folders are in place and the journal says
    // so; the set-aside folders are still there then, for finishCommitted() (or the next
    // recoverInterrupted()) to delete. `run` gets the run folder, empty when nothing moved.
    bool replaceUntilCommitted(const QStringList& replacedFolders, const QStringList& incomingFolders, QString* run);
    // Deletes what the committed run in `run` set aside, then its journal and run folder. False
    // when something is left (stopped, or a folder that cannot go): the journal then stays, and
    // the next recoverInterrupted() goes on from there. A run that is not committed is left alone.
    bool finishCommitted(const QString& run, const platform::RemovalOptions& options = {});

    // Finishes every run that was cut short: rolls back one whose journal is not committed,
    // completes the clean-up of one that is. Runs from before journals existed: a set-aside
    // folder goes back when its place is free and is deleted when a folder has taken its place.
    // A run that cannot be finished now (a locked folder) keeps its journal for the next time.
    void recoverInterrupted(const platform::RemovalOptions& options = {});

    // The default set-aside folder for a Garmin map folder: "CartavoltaSetAside" beside it.
    static QString setAsideFolderFor(const QString& mapsFolder);

    // A map folder (the folder that holds a map's Info.xml) and the map ID that file gives.
    struct MapFolder
    {
        QString path;
        int id = -1;
    };
    enum class Choice {
        Ready,  // the folders to set aside are chosen
        MapWithoutReplacement,  // a map of the product would go and nothing bring it back
        OtherMapInside,  // a map that is not to go lies inside a folder that is
    };
    // Which installed folders an installation of `incoming` takes away, chosen by map ID, never
    // by name: an installed map of the product (`fids`) goes only when an incoming folder brings
    // the same ID, or when the product lists its ID for removal (`removeFids`), as does every
    // other installed map so listed. Ready with the folders in `replaced`; otherwise nothing may
    // be taken away, and `replaced` is left empty.
    static Choice chooseReplacedFolders(const QList<MapFolder>& installed, const QList<MapFolder>& incoming,
                                        const QList<int>& fids, const QList<int>& removeFids,
                                        QStringList* replaced);

    // After a replace() that failed: which step failed and why, for the log.
    const QString& failure() const { return m_failure; }

    // Called after every step that leaves a mark on disk; when it answers false, the run stops
    // there at once, leaving everything as a killed process would. Lets tests cut a run short
    // at each step.
    void setCheckpoint(std::function<bool()> checkpoint) { m_checkpoint = std::move(checkpoint); }

private:
    struct Move
    {
        enum Kind { Aside, In };
        Kind kind;
        QString from;
        QString to;
    };
    struct Journal
    {
        QString file;
        QList<Move> moves;
        int done = 0;  // the moves from the first up to here are in effect
        bool committed = false;
    };

    QList<Move> plan(const QStringList& replacedFolders, const QStringList& incomingFolders,
                     const QString& run) const;
    // Renames one planned move, creating the parents of its target; false on failure.
    bool perform(const Move& move) const;
    // Puts back every move still in effect, last first, keeping the journal true after each.
    // False when one could not go back; the journal then stays for the next start.
    bool rollBack(Journal& journal);
    // Deletes the set-aside folders of a committed run, then its journal and run folder.
    bool finish(const Journal& journal, const platform::RemovalOptions& options = {});
    enum class Swap { Committed, NothingToMove, Failed };
    Swap swap(const QStringList& replacedFolders, const QStringList& incomingFolders, Journal* journal);
    void recoverWithoutJournal(const QString& run);
    bool checkpoint() const { return !m_checkpoint || m_checkpoint(); }
    QString relativeToMaps(const QString& folder) const;
    QString newRunFolder() const;

    static bool write(const Journal& journal);
    bool read(const QString& file, Journal* journal) const;
    static QString journalFileOf(const QString& run);

    QString m_mapsFolder;
    QString m_setAsideFolder;
    std::function<bool()> m_checkpoint;
    QString m_failure;
};
