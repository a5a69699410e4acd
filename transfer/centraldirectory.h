#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <optional>

class QIODevice;

namespace QArchive {

// One entry's record in the central directory of a ZIP archive: where it lies, and where in it
// the offset of the entry's local header is written.
struct CentralRecord
{
    qint64 position = 0;  // of the record in the file
    qint64 length = 0;  // with its name, extra fields and comment
    qint64 localHeader = 0;  // the offset of the entry's local header in the file
    int offsetField = 0;  // where in the record that offset is written
    int offsetWidth = 4;  // 4: the classic field; 8: in the ZIP64 extra field

    // What the record says of the entry itself.
    QByteArray name;  // as stored
    quint16 flags = 0;  // the general purpose bits
    quint8 madeBy = 0;  // the system that wrote it (the high byte of "version made by")
    quint32 externalAttributes = 0;
    qint64 uncompressedSize = 0;  // from the ZIP64 extra field where the classic one says so
    qint64 compressedSize = 0;  // likewise
    quint16 method = 0;  // the compression method
    quint32 crc = 0;  // the CRC-32 of the unpacked data
    quint32 dosTime = 0;  // the MS-DOS time (low half) and date (high half) of the last change
    bool namingExtra = false;  // an extra field that names or types the entry anew (Unicode path, "xl")
};

struct CentralDirectory
{
    qint64 offset = 0;  // of the first record in the file
    QList<CentralRecord> records;  // in the directory's order
};

// The central directory of the ZIP archive in `file`, found and read as libarchive's seekable
// ZIP reader finds and reads it: the last end record within the last 16 KiB, its ZIP64 locator
// where one precedes it, then the records up to an end record, the local header offsets taken
// from the ZIP64 extra field where the classic field says so. Only the plain layout is
// accepted: the records start exactly where the end record says (no data put before the
// archive, which that reader would find by searching), and no two records name one local
// header (that reader would keep one of them). Anything else gives nothing, and the caller
// reads the archive the ordinary way.
std::optional<CentralDirectory> readCentralDirectory(QIODevice& file);

}
