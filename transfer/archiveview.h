#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class QIODevice;

namespace QArchive {

struct CentralDirectory;

// What one reader of a ZIP archive sees of the file: the whole of it, or a part that holds
// only some entries. That part is the file's bytes from the first of those entries' local
// headers up to the central directory, then those entries' records (their local header
// offsets moved to the part's own), then end records of its own. A reader of it knows and
// keeps only its entries, where a reader of the whole file keeps the whole directory, and
// finds them without reading past the others. Thread-safe to read from (const); each reader
// reads through a file handle of its own.
class ArchiveView
{
public:
    static ArchiveView wholeFile(qint64 size);
    // The entries whose local headers lie in [from, to) of the file; `from` must be one of
    // them, before the directory.
    static ArchiveView ofEntries(const CentralDirectory& directory, qint64 from, qint64 to);

    qint64 size() const { return m_size; }
    // Up to `length` bytes at `position` of the view, read from `file` (the archive); fewer
    // where the view or the file ends, -1 when the file cannot be read.
    qint64 read(QIODevice& file, qint64 position, char* into, qint64 length) const;

private:
    struct Piece
    {
        qint64 start = 0;  // in the view
        qint64 length = 0;
        qint64 fileStart = -1;  // -1: the made end records
    };
    // A local header offset that differs from the file's.
    struct Patch
    {
        qint64 at = 0;  // in the view
        quint64 value = 0;
        int width = 4;
    };

    void appendFile(qint64 fileStart, qint64 length);
    void appendMade(const QByteArray& bytes);

    QList<Piece> m_pieces;
    QList<Patch> m_patches;  // by position
    QByteArray m_made;
    qint64 m_size = 0;
};

}
