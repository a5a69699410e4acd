#pragma once

#include <QString>
#include <QStringList>

// Replaces map folders in the Garmin map folder so that the installed map is never lost: the
// folders to replace are first set aside by a rename (into a folder of their own beside the map
// folder, on the same volume, where map programs do not look for maps), the new folders are
// moved in, and only when every move succeeded is what was set aside deleted. When any rename
// fails, everything moved so far goes back where it came from.
//
// A run that is cut short (the machine goes down mid-install) leaves its set-aside folders in
// place; restoreInterrupted() puts them back before the next installation.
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

    // Moves every folder an interrupted run left in the set-aside folder back to its place in
    // the map folder. One whose place is taken meanwhile stays where it is, for the user to find.
    void restoreInterrupted();

    // The default set-aside folder for a Garmin map folder: "CartavoltaSetAside" beside it.
    static QString setAsideFolderFor(const QString& mapsFolder);

private:
    struct Move
    {
        QString from;
        QString to;
    };

    // Renames `from` to `to` (creating the parents of `to`) and records it; false on failure.
    bool move(const QString& from, const QString& to, QList<Move>& done);
    // Renames every recorded move back, last first; what cannot go back into the map folder
    // stays set aside, what cannot go back to the staging folder is removed.
    void undo(QList<Move>& moves, bool removeWhenStuck);
    QString relativeToMaps(const QString& folder) const;
    static void removeEmptyParents(const QString& folder, const QString& stopAt);

    QString m_mapsFolder;
    QString m_setAsideFolder;
};
