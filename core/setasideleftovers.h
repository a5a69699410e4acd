#pragma once

#include <QList>
#include <QString>

// What an installation set aside and could not delete once the new map was in: the replaced
// folders wait, with their committed journal, in their run folder below the set-aside folder,
// and every start tries again (MapFolderReplacement::recoverInterrupted). The user is told once
// where they are and how much they hold, so that a folder nothing can delete does not take up
// the disk unseen for ever.
namespace SetAsideLeftovers {

struct Leftover
{
    QString folder;  // the run folder
    qint64 bytes = 0;
};

// The run folders below `setAsideFolder` whose journal is committed, with what they hold.
QList<Leftover> find(const QString& setAsideFolder);

// Of `leftovers`, those not named in the record at `toldRecord` (the user has not been told).
QList<Leftover> untold(const QList<Leftover>& leftovers, const QString& toldRecord);
// Writes down that the user knows of `leftovers`; folders that went are forgotten. No record
// at all without leftovers.
bool remember(const QList<Leftover>& leftovers, const QString& toldRecord);

}
