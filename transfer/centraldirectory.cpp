#include "transfer/centraldirectory.h"
#include "transfer/littleendian.h"

#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cstdint>

namespace QArchive {

namespace {

constexpr qint64 EndRecordSize = 22;
constexpr qint64 Zip64LocatorSize = 20;
constexpr qint64 Zip64EndRecordSize = 56;
constexpr qint64 RecordHeaderSize = 46;
constexpr qint64 EndSearchSpan = 16 * 1024;  // as far back as the reader looks for the end record
constexpr qint64 Unknown32 = 0xffffffff;

bool isSignature(const char* p, char third, char fourth)
{
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// Reads the file in big pieces and hands out spans of them: the records of a central directory
// are small and many.
class SpanReader
{
public:
    explicit SpanReader(QIODevice& file)
        : m_file(file)
        , m_size(file.size())
    {
    }

    qint64 fileSize() const { return m_size; }

    // `length` bytes at `position`, or nullptr where the file has fewer.
    const char* at(qint64 position, qint64 length)
    {
        if (position < 0 || length < 0 || position > m_size - length)
            return nullptr;
        if (position < m_start || position + length > m_start + m_buffer.size()) {
            const qint64 wanted = std::min(std::max(length, PieceSize), m_size - position);
            m_buffer.resize(qsizetype(wanted));
            if (!m_file.seek(position) || m_file.read(m_buffer.data(), wanted) != wanted) {
                m_buffer.clear();
                return nullptr;
            }
            m_start = position;
        }
        return m_buffer.constData() + (position - m_start);
    }

private:
    static constexpr qint64 PieceSize = 1024 * 1024;

    QIODevice& m_file;
    const qint64 m_size;
    QByteArray m_buffer;
    qint64 m_start = 0;
};

// Where the records begin, from the end record (and the ZIP64 records where they are valid:
// they then count, as for the reader).
std::optional<qint64> directoryOffset(SpanReader& reader)
{
    const qint64 size = reader.fileSize();
    const qint64 tail = std::min(EndSearchSpan, size);
    const char* last = reader.at(size - tail, tail);
    if (!last)
        return std::nullopt;
    qint64 at = -1;
    // The last end record in the file; like the reader, not one at the very start of the span.
    for (qint64 i = tail - EndRecordSize; i > 0; --i) {
        if (isSignature(last + i, '\005', '\006')) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return std::nullopt;
    const char* end = last + at;
    const qint64 endPosition = size - tail + at;

    // The classic end record; the reader starts looking for the records right before it, so
    // they must be right where it says.
    std::optional<qint64> offset;
    bool searchesFromTheEnd = false;
    const qint64 recordsSize = le32(end + 12);
    const qint64 recordsAt = le32(end + 16);
    if (le16(end + 4) == 0 && le16(end + 6) == 0 && le16(end + 8) == le16(end + 10)
        && recordsAt + recordsSize <= endPosition) {
        offset = recordsAt;
        searchesFromTheEnd = endPosition - recordsSize != recordsAt;
    }
    // Valid ZIP64 records count in its place.
    if (at >= Zip64LocatorSize && isSignature(end - Zip64LocatorSize, '\006', '\007')) {
        const char* locator = end - Zip64LocatorSize;
        if (le32(locator + 4) == 0 && le32(locator + 16) == 1) {
            const qint64 zip64EndAt = qint64(std::min<quint64>(le64(locator + 8), quint64(size)));
            const char* zip64End = reader.at(zip64EndAt, Zip64EndRecordSize);
            if (!zip64End)
                return std::nullopt;
            const quint64 declared = le64(zip64End + 4);
            if (declared >= Zip64EndRecordSize - 12 && declared <= 16384 - 12 && le32(zip64End + 16) == 0
                && le32(zip64End + 20) == 0 && le64(zip64End + 24) == le64(zip64End + 32)) {
                if (!isSignature(zip64End, '\006', '\006') || le64(zip64End + 48) > quint64(size))
                    return std::nullopt;
                offset = qint64(le64(zip64End + 48));
                searchesFromTheEnd = false;
            }
        }
    }
    if (searchesFromTheEnd)
        return std::nullopt;
    return offset;
}

// The local header offset of one record, and where the record keeps it: in the ZIP64 extra
// field where the classic field holds all ones, as the reader takes it.
bool readOffset(const char* record, CentralRecord* out)
{
    quint64 uncompressed = le32(record + 24);
    quint64 compressed = le32(record + 20);
    quint64 localHeader = le32(record + 42);
    out->offsetField = 42;
    out->offsetWidth = 4;
    const qint64 nameLength = le16(record + 28);
    const qint64 extraLength = le16(record + 30);
    const char* extra = record + RecordHeaderSize + nameLength;
    if (extraLength >= 4) {
        for (qint64 offset = 0; offset <= extraLength - 4;) {
            const quint16 id = le16(extra + offset);
            qint64 dataSize = le16(extra + offset + 2);
            offset += 4;
            if (offset + dataSize > extraLength)
                return false;
            // The Info-ZIP Unicode path and the "xl" field (external attributes in a local header)
            // may give the entry another name or type than the record's own fields.
            if (id == 0x7075 || id == 0x6c78)
                out->namingExtra = true;
            if (id == 0x0001) {
                const qint64 fieldsAt = offset;
                qint64 used = 0;
                auto take = [&](quint64* value, bool* moved) {
                    *moved = false;
                    if (*value != Unknown32)
                        return true;
                    if (dataSize - used < 8 || le64(extra + fieldsAt + used) > quint64(INT64_MAX))
                        return false;
                    *value = le64(extra + fieldsAt + used);
                    *moved = true;
                    used += 8;
                    return true;
                };
                bool moved = false;
                if (!take(&uncompressed, &moved) || !take(&compressed, &moved))
                    return false;
                const qint64 offsetAt = fieldsAt + used;
                if (!take(&localHeader, &moved))
                    return false;
                if (moved) {
                    out->offsetField = int(RecordHeaderSize + nameLength + offsetAt);
                    out->offsetWidth = 8;
                }
                dataSize -= used;
                offset += used;
            }
            offset += dataSize;
        }
    }
    out->localHeader = qint64(localHeader);
    if (uncompressed > quint64(INT64_MAX) || compressed > quint64(INT64_MAX))
        return false;
    out->uncompressedSize = qint64(uncompressed);
    out->compressedSize = qint64(compressed);
    out->method = le16(record + 10);
    out->dosTime = le32(record + 12);
    out->crc = le32(record + 16);
    out->flags = le16(record + 8);
    out->madeBy = quint8(record[5]);
    out->externalAttributes = le32(record + 38);
    out->name = QByteArray(record + RecordHeaderSize, nameLength);
    return true;
}

}

std::optional<CentralDirectory> readCentralDirectory(QIODevice& file)
{
    SpanReader reader(file);
    const std::optional<qint64> offset = directoryOffset(reader);
    if (!offset)
        return std::nullopt;
    CentralDirectory directory;
    directory.offset = *offset;
    for (qint64 position = *offset;;) {
        const char* signature = reader.at(position, 4);
        if (!signature)
            return std::nullopt;
        if (isSignature(signature, '\006', '\006') || isSignature(signature, '\005', '\006'))
            break;
        if (!isSignature(signature, '\001', '\002'))
            return std::nullopt;
        const char* header = reader.at(position, RecordHeaderSize);
        if (!header)
            return std::nullopt;
        const qint64 length = RecordHeaderSize + le16(header + 28) + le16(header + 30) + le16(header + 32);
        const char* record = reader.at(position, length);
        CentralRecord entry;
        entry.position = position;
        entry.length = length;
        if (!record || !readOffset(record, &entry))
            return std::nullopt;
        directory.records.append(entry);
        position += length;
    }
    QList<qint64> offsets;
    offsets.reserve(directory.records.size());
    for (const CentralRecord& record : std::as_const(directory.records))
        offsets.append(record.localHeader);
    std::sort(offsets.begin(), offsets.end());
    if (std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end())
        return std::nullopt;
    return directory;
}

}
