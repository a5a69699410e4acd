#pragma once

#include "transfer/dostimes.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <zlib.h>

namespace QArchive {

struct CentralRecord;

// What the central directory says of one entry, for reading the entry by itself: where its
// local header is, how far its data may reach, and what the data must come to.
struct RecordedEntry
{
    qint64 localHeader = 0;
    qint64 dataLimit = 0;  // the next entry's local header, or the directory: the data ends before
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
    QByteArray name;  // as stored
    quint32 crc = 0;
    quint16 method = 0;

    static RecordedEntry of(const CentralRecord& record, qint64 dataLimit);
    // Whether LocalEntryReader unpacks this record's data (stored or deflated).
    static bool isReadable(const CentralRecord& record);
};

// Reads one file front to back through a buffer of its own, for readers that move forward
// through it: every request is answered from the buffer or by one read at the place asked.
class SequentialFileReader
{
public:
    // Holds the longest local header (30 bytes, a name and extra data of up to 64 KiB each).
    static constexpr qint64 Capacity = 256 * 1024;

    explicit SequentialFileReader(const QString& path);
    bool open();
    QString errorString() const { return m_file.errorString(); }
    // Exactly `length` bytes (at most Capacity) at `position`, or null where the file ends
    // before or cannot be read.
    const char* at(qint64 position, qint64 length);
    // Between one and `length` bytes at `position` (their count in *available), or null where
    // the file ends there or cannot be read.
    const char* some(qint64 position, qint64 length, qint64* available);

private:
    bool fill(qint64 position);

    QFile m_file;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_start = 0;  // of the buffered bytes in the file
    qint64 m_length = 0;
};

// Reads entries of a ZIP archive laid out plainly by their central directory records, without
// the archive library's reader: it checks each local header against its record the way that
// reader checks it (a disagreeing name, method, checksum or size, a malformed extra field, an
// extra field that types or names the entry anew, or encryption refuse the entry), takes the
// modification time as that reader does (the local header's extended or Unix time where it
// carries one, else its MS-DOS time in local time, looked up in `times`), and unpacks stored and
// deflated data, checking it against the declared size and checksum. The data must lie
// between the entry's local header and the next one: entries never share bytes. Not
// thread-safe.
class LocalEntryReader
{
public:
    LocalEntryReader(SequentialFileReader& file, const DosTimes& times);
    ~LocalEntryReader();
    LocalEntryReader(const LocalEntryReader&) = delete;
    LocalEntryReader& operator=(const LocalEntryReader&) = delete;

    // Reads and checks the local header of `entry`, planned as a folder or a file: 0, or the
    // DiskExtractor::Error refusing it with what was wrong in *detail.
    short begin(const RecordedEntry& entry, bool folder, QString* detail);
    // Of the entry begun, in seconds since the epoch.
    qint64 modificationTime() const { return m_modified; }
    // The next piece of the entry's unpacked data, valid until the next call: its length, 0 once
    // all of it came with the declared size and checksum, -1 when the data is damaged (the reason
    // in *detail).
    qint64 next(const char** data, QString* detail);

private:
    short readExtraFields(const char* extra, qint64 length, bool folder, quint8 headerSystem, QString* detail);
    const char* nextPacked(qint64* available);
    qint64 nextStored(const char** data, QString* detail);
    qint64 nextDeflated(const char** data, QString* detail);
    qint64 delivered(const char* data, qint64 length, const char** out, QString* detail);
    qint64 damaged(QString* detail, const QString& why);

    SequentialFileReader& m_file;
    const DosTimes& m_times;
    const RecordedEntry* m_entry = nullptr;
    QString m_name;  // for the reasons
    qint64 m_modified = 0;
    qint64 m_compressedSize = 0;  // what the local header declares, where it does
    qint64 m_uncompressedSize = 0;

    // The data.
    qint64 m_position = 0;  // in the file, of the next packed byte
    qint64 m_packedLeft = 0;
    qint64 m_unpacked = 0;
    quint32 m_crc = 0;
    bool m_ended = false;
    z_stream m_stream {};
    bool m_inflating = false;
    std::unique_ptr<char[]> m_output;
};

}
