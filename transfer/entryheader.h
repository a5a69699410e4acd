#pragma once

#include <QString>

struct archive;
struct archive_entry;

namespace QArchive {

struct CentralRecord;

// An entry as the checks every reading of an archive makes see it.
struct EntryHeader
{
    QString relativePath;  // empty for the output folder itself
    bool folder = false;
};

// Decodes and checks the header the reader is at: 0, or the DiskExtractor::Error that refuses
// the entry with what was wrong in *detail.
short readEntryHeader(archive_entry* entry, EntryHeader* header, QString* detail);

// The same for an entry of an archive laid out plainly, known from its central directory record
// alone, where the reader is sure to name and type it as the record does: false where it may
// not (a name it may decode otherwise, a field that names or types the entry anew), and the
// headers must then be read.
bool recordDescribesItsEntry(const CentralRecord& record);
// Decodes and checks the entry of a record recordDescribesItsEntry accepts, as readEntryHeader
// would the reader's header of it.
short readRecordHeader(const CentralRecord& record, EntryHeader* header, QString* detail);

// Gives `entry` the absolute `path` the way the system names files.
void setNativePath(archive_entry* entry, const QString& path);

// A write libarchive refused: OutputFull for want of room (a full disk or quota, a file larger
// than the file system or the process may write), else OutputUnwritable, with the reason.
short writeFailure(struct archive* writer, const QString& relativePath, QString* detail);

// The reader's reason for a failed read, for an entry or (empty path) the archive.
QString readFailure(struct archive* reader, const QString& relativePath);

}
