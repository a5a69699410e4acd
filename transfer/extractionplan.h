#pragma once

#include <QList>
#include <QString>

namespace QArchive {

// One entry of an archive as the header reading and the preparation left it for the writers:
// checked, and with every decision that depends on the output folder already taken, so that
// writers working side by side come to what one writer alone would.
struct PlannedEntry
{
    QString relativePath;  // as the archive names it (cleaned); empty for the output folder itself
    QString writtenPath;  // where the file goes, relative: relativePath unless written beside
    QString asidePath;  // absolute: where the file it replaces waits until the run is over; empty: none
    bool folder = false;
    qint64 size = 0;  // the size the archive declares; 0 when it gives none
    qint64 span = 0;  // the archive's bytes from this entry's data to the next entry's: its packed size, near enough
};

// Cuts `entries` into at most `shares` runs of neighbouring entries with about equal spans (the
// work is in the packed bytes: a stored tile costs little to write, a deflated one of that
// size much more). Returns the first entry of each run and, last, the number of entries.
QList<qsizetype> splitBySpan(const QList<PlannedEntry>& entries, int shares);

}
