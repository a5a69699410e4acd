/*
 * Unpacks single ZIP entries by going to the place their central directory record gives and
 * holding the local header, the sizes and the CRC-32 to that record. RecordedEntry::of() gathers
 * what is expected, LocalEntryReader::begin() checks the header and its extra fields against it
 * and finds the start of the data, and next() is then called until it returns 0 or -1. Packed
 * bytes come through the window of one SequentialFileReader. Stored data goes out straight from
 * that window and deflated data through an output buffer, and both pass delivered(), which counts
 * and sums them and makes the final checks.
 */
#include "transfer/localentry.h"

#include "transfer/centraldirectory.h"
#include "transfer/diskextractor.h"
#include "transfer/entryheader.h"
#include "transfer/littleendian.h"

#include <QStringDecoder>
#include <algorithm>
#include <archive_entry.h>
#include <cstring>

namespace QArchive {

namespace {

constexpr qint64 LocalHeaderSize = 30;
constexpr qint64 OutputSize = 128 * 1024;
constexpr quint16 Stored = 0;
constexpr quint16 Deflated = 8;
// Bit 0 marks an encrypted entry and bit 6 strong encryption; either one is enough for begin() to
// refuse.
constexpr quint16 EncryptedFlags = (1 << 0) | (1 << 6);
constexpr quint16 Utf8NameFlag = 1 << 11;
// A classic 32-bit size field of all ones says that the real size is in the ZIP64 extra field.
constexpr quint32 Unknown32 = 0xffffffff;
constexpr quint8 MadeOnDos = 0;
constexpr quint8 MadeOnUnix = 3;

// A C string's bytes, as the reader keeps a name.
QByteArray untilNul(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

}

// The limit comes from the caller, because a record by itself does not tell where the next entry
// begins.
RecordedEntry RecordedEntry::of(const CentralRecord& record, qint64 dataLimit)
{
    RecordedEntry entry;
    entry.localHeader = record.localHeader;
    entry.dataLimit = dataLimit;
    entry.compressedSize = record.compressedSize;
    entry.uncompressedSize = record.uncompressedSize;
    entry.name = record.name;
    entry.crc = record.crc;
    entry.method = record.method;
    return entry;
}

bool RecordedEntry::isReadable(const CentralRecord& record)
{
    return record.method == Stored || record.method == Deflated;
}

// --- SequentialFileReader ---------------------------------------------------------------------

SequentialFileReader::SequentialFileReader(const QString& path)
    : m_file(path)
{
}

bool SequentialFileReader::open()
{
    // Unbuffered, because fill() already reads in large blocks; a second buffer inside QFile would
    // only add copying.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    m_buffer = std::make_unique<char[]>(Capacity);
    return true;
}

bool SequentialFileReader::fill(qint64 position)
{
    // The window is emptied before the seek, so that a failed seek cannot leave old bytes passing
    // for those at the new position.
    m_start = position;
    m_length = 0;
    if (!m_file.seek(position))
        return false;
    // One read may give less than asked, so reading goes on until the window is full or the file
    // ends. A short window near the end of the file is no error here; the callers compare lengths.
    while (m_length < Capacity) {
        const qint64 read = m_file.read(m_buffer.get() + m_length, Capacity - m_length);
        if (read < 0)
            return false;
        if (read == 0)
            break;
        m_length += read;
    }
    return true;
}

// A refill starts at the position asked, so any length up to Capacity fits. With bytes 0 to 262143
// buffered, 30 bytes at 262130 would end at 262160, so the window is read anew from 262130. The
// pointer holds until the next refill.
const char* SequentialFileReader::at(qint64 position, qint64 length)
{
    if (position < 0 || length < 0 || length > Capacity)
        return nullptr;
    if (position < m_start || position + length > m_start + m_length) {
        if (!fill(position))
            return nullptr;
    }
    if (position + length > m_start + m_length)
        return nullptr;
    return m_buffer.get() + (position - m_start);
}

// Gives what the window still has instead of refilling for the full length: with bytes 0 to 262143
// buffered, 100000 bytes asked at 200000 yield 62144. The file is read again once the position
// itself lies outside the window.
const char* SequentialFileReader::some(qint64 position, qint64 length, qint64* available)
{
    if (position < 0 || length <= 0)
        return nullptr;
    if (position < m_start || position >= m_start + m_length) {
        if (!fill(position) || m_length == 0)
            return nullptr;
    }
    *available = std::min(length, m_start + m_length - position);
    return m_buffer.get() + (position - m_start);
}

// --- LocalEntryReader -------------------------------------------------------------------------

LocalEntryReader::LocalEntryReader(SequentialFileReader& file, const DosTimes& times)
    : m_file(file)
    , m_times(times)
{
}

// The inflater's memory belongs to zlib and is released here when the last entry begun was a
// deflated one.
LocalEntryReader::~LocalEntryReader()
{
    if (m_inflating)
        inflateEnd(&m_stream);
}

// Keeps a pointer to `entry`, which must therefore stay alive and unchanged until the last next().
// The order of the checks matters: extra fields may replace the sizes and the time, so the sizes
// are compared after them.
short LocalEntryReader::begin(const RecordedEntry& entry, bool folder, QString* detail)
{
    m_entry = &entry;
    m_name = QString::fromUtf8(untilNul(entry.name));
    m_ended = false;
    m_unpacked = 0;
    m_crc = quint32(crc32(0, nullptr, 0));
    // The inflater of an earlier entry is still held, whether its data was read to the end or
    // given up halfway.
    if (m_inflating) {
        inflateEnd(&m_stream);
        m_inflating = false;
    }
    auto refuse = [&](short code, const QString& why) {
        *detail = QStringLiteral("%1: %2").arg(m_name, why);
        return code;
    };

    // The fixed part of the header must itself end before the limit, or bytes of the next entry
    // would be read as header fields.
    const char* header = entry.localHeader + LocalHeaderSize <= entry.dataLimit
        ? m_file.at(entry.localHeader, LocalHeaderSize)
        : nullptr;
    if (!header || std::memcmp(header, "PK\003\004", 4) != 0)
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("no local header where the directory says"));
    // All fields are copied out of the window now, since the next m_file.at() may refill it and
    // leave `header` pointing at other bytes.
    const quint8 system = quint8(header[5]);
    const quint16 flags = le16(header + 6);
    const quint16 method = le16(header + 8);
    const quint32 dosTime = le32(header + 10);
    const quint32 crc = le32(header + 14);
    m_compressedSize = le32(header + 18);
    m_uncompressedSize = le32(header + 22);
    const qint64 nameLength = le16(header + 26);
    const qint64 extraLength = le16(header + 28);
    if (flags & EncryptedFlags)
        return refuse(DiskExtractor::UnsupportedEntry, QStringLiteral("encrypted"));
    if (method != entry.method)
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("another method in the local header"));

    // The local name and extra lengths count here, as the data follows them: a header at 1000 with
    // an 8-byte name and 28 extra bytes puts the data at 1000 + 30 + 8 + 28 = 1066.
    const qint64 fieldsAt = entry.localHeader + LocalHeaderSize;
    const qint64 dataStart = fieldsAt + nameLength + extraLength;
    if (dataStart > entry.dataLimit)
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("the local header runs into the next entry"));
    const char* fields = m_file.at(fieldsAt, nameLength + extraLength);
    if (!fields)
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("truncated local header"));
    // The raw bytes are compared, without decoding and including any NUL, so names that merely
    // display alike do not match.
    if (QByteArray::fromRawData(fields, nameLength) != entry.name) {
        // A name that would be unsafe by itself is refused as such, as when the reader names it.
        CentralRecord local;
        local.name = QByteArray(fields, nameLength);
        local.flags = flags;
        local.madeBy = system;
        EntryHeader named;
        if (const short refused = readRecordHeader(local, &named, detail))
            return refused;
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("the local header names another entry"));
    }

    // The MS-DOS time is the fallback and must be set first: a time found in the extra fields
    // overwrites it.
    m_modified = m_times.toUnix(dosTime);
    // The extra fields may type the entry anew; without them it is what its record says.
    if (const short refused = readExtraFields(fields + nameLength, extraLength, folder, system, detail))
        return refused;

    // The record's sizes and checksum are the ones that count; a local header may leave them
    // out (zero) but not contradict them.
    if (crc != 0 && crc != entry.crc)
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("inconsistent CRC-32 values"));
    // A compressed size still all ones after the extra fields is compared like any other value;
    // the uncompressed one is let through and left to the count in delivered().
    if (m_compressedSize != 0 && m_compressedSize != entry.compressedSize)
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("inconsistent compressed size"));
    if (m_uncompressedSize != 0 && m_uncompressedSize != Unknown32 && m_uncompressedSize != entry.uncompressedSize)
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("inconsistent uncompressed size"));
    // The data position is not set for a folder, so next() is meant for files alone.
    if (folder)
        return 0;  // the reader gives no folder's data
    // Written as a subtraction, which cannot overflow: dataStart was found to be no greater than
    // the limit above.
    if (entry.compressedSize > entry.dataLimit - dataStart)
        return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("the data runs into the next entry"));

    m_position = dataStart;
    m_packedLeft = entry.compressedSize;
    if (entry.method == Deflated) {
        // Zeroing selects zlib's own allocator and leaves avail_in at 0, which makes
        // nextDeflated() fetch input first. The negative window size means raw deflate data,
        // without a zlib header, as ZIP stores it.
        m_stream = z_stream {};
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            return refuse(DiskExtractor::ArchiveDamaged, QStringLiteral("the inflater cannot start"));
        m_inflating = true;
        // Allocated with the first deflated entry and used again for later ones.
        if (!m_output)
            m_output = std::make_unique<char[]>(OutputSize);
    }
    return 0;
}

// The fields the reader acts on, checked as it checks them: sizes (ZIP64), times, and those
// that name, type or encrypt the entry, which the plan from the records cannot follow.
short LocalEntryReader::readExtraFields(const char* extra, qint64 length, bool folder, quint8 headerSystem,
                                        QString* detail)
{
    auto damaged = [&](const QString& why) {
        *detail = QStringLiteral("%1: %2").arg(m_name, why);
        return short(DiskExtractor::ArchiveDamaged);
    };
    if (length < 4) {
        // A few trailing zero bytes are tolerated.
        if (std::any_of(extra, extra + length, [](char c) { return c != 0; }))
            return damaged(QStringLiteral("too small extra data"));
        return 0;
    }
    // Each field is a 2-byte id, a 2-byte size and that many bytes of data. A `break` inside a
    // case leaves the switch, not the loop, so the field is skipped by its size and the next one
    // is read. Where several fields carry a time, the last one wins.
    for (qint64 offset = 0; offset <= length - 4;) {
        const quint16 id = le16(extra + offset);
        const qint64 size = le16(extra + offset + 2);
        offset += 4;
        if (offset + size > length)
            return damaged(QStringLiteral("extra data overflow"));
        const char* data = extra + offset;
        switch (id) {
        case 0x0001: {  // ZIP64 sizes, where the classic fields hold all ones
            qint64 used = 0;
            // The order is fixed, uncompressed before compressed, and a value is present only for
            // a classic field of all ones. With a classic compressed size of 500 and an
            // uncompressed one of all ones, the first 8 bytes are the uncompressed size and 500
            // stays.
            for (qint64* value : { &m_uncompressedSize, &m_compressedSize }) {
                if (*value != Unknown32)
                    continue;
                // The length is tested first, so that le64() stays inside the field; values above
                // INT64_MAX would turn negative in qint64.
                if (size - used < 8 || le64(data + used) > quint64(INT64_MAX))
                    return damaged(QStringLiteral("malformed 64-bit size"));
                *value = qint64(le64(data + used));
                used += 8;
            }
            break;
        }
        case 0x5455:  // extended timestamp
            if (size == 0)
                return damaged(QStringLiteral("incomplete extended time field"));
            // Bit 0 of the first byte says that a modification time follows. A field that lacks
            // it, or is too short for it, leaves the time as it was.
            if ((data[0] & 0x01) && size - 1 >= 4) {
                m_modified = qint64(le32(data + 1));
            }
            break;
        case 0x5855:  // Info-ZIP Unix, first version: access, then modification time
            if (size >= 8) {
                m_modified = qint64(le32(data + 4));
            }
            break;
        case 0x6c78: {  // "xl": the record's attributes repeated; only a same type is followed
            if (size < 1)
                break;
            qint64 at = 0;
            const int bitmap = quint8(data[at++]);
            int last = bitmap;
            // A set high bit means that another bitmap byte follows. These are stepped over, and
            // the bits of the first byte alone are used below.
            while ((last & 0x80) && at < size)
                last = quint8(data[at++]);
            int system = headerSystem;
            if (bitmap & 1) {
                if (size - at < 2)
                    break;
                // The system is the high byte of the version field: 0x0314 gives 3, Unix. It
                // replaces the one from the header for reading the attributes.
                system = le16(data + at) >> 8;
                at += 2;
            }
            if (bitmap & 2) {
                if (size - at < 2)
                    break;
                at += 2;
            }
            if (!(bitmap & 4) || size - at < 4)
                break;
            const quint32 attributes = le32(data + at);
            unsigned type = 0;
            // Unix keeps the file mode in the upper 16 bits: 0x81A40000 gives 0x81A4, whose type
            // bits 0x8000 mean a regular file. On DOS, bit 0x10 marks a folder. For other systems
            // the type stays 0 and the name's final slash decides.
            if (system == MadeOnUnix)
                type = (attributes >> 16) & AE_IFMT;
            else if (system == MadeOnDos)
                type = (attributes & 0x10) ? AE_IFDIR : AE_IFREG;
            const bool plain = type == 0 || type == AE_IFDIR || type == AE_IFREG;
            if (plain && (type == AE_IFDIR || untilNul(m_entry->name).endsWith('/')) == folder)
                break;
            // A link or special file is refused as such; a folder for a file, or the reverse, is damage.
            *detail = QStringLiteral("%1: the local header types the entry anew").arg(m_name);
            return plain ? short(DiskExtractor::ArchiveDamaged) : short(DiskExtractor::UnsupportedEntry);
        }
        case 0x7075: {  // Info-ZIP Unicode path: taken where its checksum is that of the name
            if (size < 5)
                break;
            const QByteArray name = untilNul(m_entry->name);
            const quint32 nameCrc = quint32(crc32(0, reinterpret_cast<const Bytef*>(name.constData()), uInt(name.size())));
            // Byte 0 is the field's version and bytes 1 to 4 the checksum of the name it was made
            // for. A mismatch means that the field belongs to an older name, and it is ignored.
            if (le32(data + 1) != nameCrc)
                break;
            if (QByteArray::fromRawData(data + 5, size - 5) != name) {
                CentralRecord renamed;
                renamed.name = QByteArray(data + 5, size - 5);
                renamed.flags = Utf8NameFlag;
                EntryHeader named;
                if (const short refused = readRecordHeader(renamed, &named, detail))
                    return refused;
                return damaged(QStringLiteral("the local header names the entry anew"));
            }
            break;
        }
        case 0x9901:  // WinZip AES
            if (size < 6)
                return damaged(QStringLiteral("incomplete AES field"));
            break;
        default:
            break;
        }
        offset += size;
    }
    return 0;
}

// After the end, and also after damage, further calls return 0; a caller must therefore stop at
// the first -1, or it would take a damaged entry for a complete one.
qint64 LocalEntryReader::next(const char** data, QString* detail)
{
    if (m_ended)
        return 0;
    return m_entry->method == Deflated ? nextDeflated(data, detail) : nextStored(data, detail);
}

// The next of the entry's packed bytes that the file gives at once; null where it ends early.
const char* LocalEntryReader::nextPacked(qint64* available)
{
    // Callers make sure that m_packedLeft is not 0, since some() answers a length of 0 with null,
    // which they would report as truncated data.
    const char* bytes = m_file.some(m_position, std::min(m_packedLeft, SequentialFileReader::Capacity), available);
    if (bytes) {
        m_position += *available;
        m_packedLeft -= *available;
    }
    return bytes;
}

qint64 LocalEntryReader::nextStored(const char** data, QString* detail)
{
    // The end gets a call of its own with no bytes, so that delivered() makes the final checks
    // after the last piece has gone out.
    if (m_packedLeft == 0) {
        m_ended = true;
        return delivered(nullptr, 0, data, detail);
    }
    qint64 available = 0;
    const char* bytes = nextPacked(&available);
    if (!bytes)
        return damaged(detail, QStringLiteral("truncated data"));
    return delivered(bytes, available, data, detail);
}

qint64 LocalEntryReader::nextDeflated(const char** data, QString* detail)
{
    m_stream.next_out = reinterpret_cast<Bytef*>(m_output.get());
    m_stream.avail_out = uInt(OutputSize);
    // Goes on through as many input pieces as it takes to fill the output buffer, so a piece
    // shorter than OutputSize comes only with the end of the stream.
    while (m_stream.avail_out > 0) {
        if (m_stream.avail_in == 0) {
            if (m_packedLeft == 0)
                return damaged(detail, QStringLiteral("the compressed data ends early"));
            qint64 available = 0;
            const char* bytes = nextPacked(&available);
            if (!bytes)
                return damaged(detail, QStringLiteral("truncated data"));
            // The inflater reads directly from the file reader's window. Input left over when the
            // output is full is used by the next call, so the window must not be refilled in
            // between.
            m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
            m_stream.avail_in = uInt(available);
        }
        const int inflated = inflate(&m_stream, Z_NO_FLUSH);
        if (inflated == Z_STREAM_END) {
            // The stream must use every packed byte the record declares, as the reader demands.
            if (m_packedLeft != 0 || m_stream.avail_in != 0)
                return damaged(detail, QStringLiteral("the compressed data ends before its declared size"));
            m_ended = true;
            break;
        }
        if (inflated != Z_OK)
            return damaged(detail, QStringLiteral("bad compressed data"));
    }
    const qint64 length = OutputSize - qint64(m_stream.avail_out);
    return delivered(m_output.get(), length, data, detail);
}

// Counts and checks what goes out; at the end, the size and checksum.
qint64 LocalEntryReader::delivered(const char* bytes, qint64 length, const char** out, QString* detail)
{
    // Tested before anything is handed out: with 100 bytes declared and 96 delivered, a piece of 8
    // is refused whole because only 4 may follow.
    if (length > m_entry->uncompressedSize - m_unpacked)
        return damaged(detail, QStringLiteral("more data than the %1 bytes declared").arg(m_entry->uncompressedSize));
    m_unpacked += length;
    for (qint64 done = 0; done < length;) {
        // zlib takes a 32-bit length, so longer data is summed in pieces of at most 1 GiB.
        const uInt piece = uInt(std::min<qint64>(length - done, 1 << 30));
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(bytes + done), piece));
        done += piece;
    }
    // The checksum is known only at the end, when earlier pieces are already with the caller; what
    // was written from them counts as good only once next() has returned 0.
    if (m_ended) {
        if (m_unpacked != m_entry->uncompressedSize)
            return damaged(detail, QStringLiteral("%1 bytes declared, %2 delivered").arg(m_entry->uncompressedSize).arg(m_unpacked));
        if (m_crc != m_entry->crc)
            return damaged(detail, QStringLiteral("bad CRC-32"));
    }
    // A length of 0 tells the caller that the entry is complete, so an empty piece before the end
    // is never passed on.
    if (length == 0 && !m_ended)
        return next(out, detail);
    *out = bytes;
    return length;
}

qint64 LocalEntryReader::damaged(QString* detail, const QString& why)
{
    *detail = QStringLiteral("%1: %2").arg(m_name, why);
    // Ends the entry, so that no later next() feeds the inflater or reads on after the damage.
    m_ended = true;
    return -1;
}

}
