/*
 * Builds ZIP files for tests by one of two routes and reads their entry names back. write() hands
 * the entries either to libarchive's own writer or to writeClassic(), which lays out each header
 * field by hand so that a test can state wrong sizes, names or checksums. The hand-made route
 * borrows libarchive only for compression, through deflateRaw(), and collects the whole archive in
 * memory before the file is opened. Local headers and central directory grow side by side there,
 * because each directory record needs the offset of its local header.
 */
#include "zipfixture.h"

#include <QFile>
#include <QtEndian>
#include <archive.h>
#include <archive_entry.h>
#include <array>
#include <ctime>
#include <memory>

namespace ZipFixture {

namespace {

// This and the next two are deleters for unique_ptr, so that each early return still releases its
// libarchive handle.
struct WriterFree
{
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ReaderFree
{
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree
{
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

bool isFolder(const Entry& e) { return e.path.endsWith(QLatin1Char('/')); }
bool isLink(const Entry& e) { return !e.symlinkTarget.isEmpty(); }

// ---- libarchive's writer: data descriptors on every entry ----

bool writeWithLibarchive(const QString& zipPath, const QList<Entry>& entries, Options options)
{
    std::unique_ptr<archive, WriterFree> zip(archive_write_new());
    if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK)
        return false;
    if (options.zip64 && archive_write_set_format_option(zip.get(), "zip", "zip64", "1") != ARCHIVE_OK)
        return false;
    archive_write_set_bytes_in_last_block(zip.get(), 1);
    if (archive_write_open_filename(zip.get(), QFile::encodeName(zipPath).constData()) != ARCHIVE_OK)
        return false;

    // One entry object serves the whole loop; clearing it first keeps a link target or size of the
    // previous entry from leaking into the next.
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    for (const Entry& e : entries) {
        archive_entry_clear(entry.get());
        archive_entry_set_pathname_utf8(entry.get(), e.path.toUtf8().constData());
        archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
        QByteArray content;
        // The link test comes first, so an entry with a target is a link even if its path ends in
        // '/'. Links and folders leave content empty, which skips the data write below.
        if (isLink(e)) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink_utf8(entry.get(), e.symlinkTarget.toUtf8().constData());
        } else if (isFolder(e)) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
        } else {
            content = e.content;
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), content.size());
        }
        // The compression applies to the entries begun after the call, so it has to be chosen
        // before the header is written.
        const int chosen = e.method == Method::Stored ? archive_write_zip_set_compression_store(zip.get())
                                                      : archive_write_zip_set_compression_deflate(zip.get());
        if (chosen != ARCHIVE_OK || archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK)
            return false;
        if (!content.isEmpty() && archive_write_data(zip.get(), content.constData(), content.size()) != content.size())
            return false;
        if (archive_write_finish_entry(zip.get()) != ARCHIVE_OK)
            return false;
    }
    // Closing writes the central directory, so its result counts as much as the entries'. The
    // deleter would close too, but drop the error.
    return archive_write_close(zip.get()) == ARCHIVE_OK;
}

// ---- the classic layout, written here ----

quint32 crc32(const QByteArray& data)
{
    // Built once, on first use: entry i is the remainder of the byte value i after eight shifts
    // with the reflected polynomial.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones and inverting at the end is what ZIP's checksum asks for. Empty data
    // gives 0, since the two cancel out.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Raw deflate data, taken from libarchive's gzip filter without the gzip header and trailer.
bool deflateRaw(const QByteArray& content, QByteArray* compressed)
{
    // Room for data that does not shrink: one percent and 1024 bytes above the content's size.
    QByteArray buffer(content.size() + content.size() / 100 + 1024, '\0');
    size_t used = 0;
    std::unique_ptr<archive, WriterFree> gz(archive_write_new());
    archive_write_set_format_raw(gz.get());
    archive_write_add_filter_gzip(gz.get());
    archive_write_set_bytes_in_last_block(gz.get(), 1);
    if (archive_write_open_memory(gz.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
        return false;
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), "data");
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    if (archive_write_header(gz.get(), entry.get()) != ARCHIVE_OK)
        return false;
    if (!content.isEmpty() && archive_write_data(gz.get(), content.constData(), content.size()) != content.size())
        return false;
    // The fixed offsets hold only for a header without optional fields, hence the check of the
    // flags byte. Around the data sit 10 header and 8 trailer bytes: with 118 bytes used, the 100
    // from offset 10 on are kept.
    if (archive_write_close(gz.get()) != ARCHIVE_OK || used < 18 || buffer.at(3) != 0)
        return false;  // flags 0: a bare 10-byte header
    *compressed = buffer.mid(10, int(used) - 18);
    return true;
}

// A growing buffer of little-endian numbers, whatever the byte order of the machine. u16() keeps
// the low 16 bits of its argument, and size() doubles as the offset of whatever is appended next.
class Bytes
{
public:
    void u16(quint32 v) { append(qToLittleEndian(quint16(v))); }
    void u32(quint32 v) { append(qToLittleEndian(v)); }
    void u64(quint64 v) { append(qToLittleEndian(v)); }
    void raw(const QByteArray& b) { m_data += b; }
    qint64 size() const { return m_data.size(); }
    const QByteArray& data() const { return m_data; }

private:
    template <typename T> void append(T v) { m_data.append(reinterpret_cast<const char*>(&v), sizeof v); }
    QByteArray m_data;
};

bool writeClassic(const QString& zipPath, const QList<Entry>& entries, Options options)
{
    constexpr quint32 Max32 = 0xFFFFFFFFu;
    // The host goes in the high byte and the format version in the low one: Unix gives 3 * 256 +
    // 45 = 813, DOS gives 45.
    const quint16 madeBy = (options.madeByDos ? 0 : 3) << 8 | 45;
    constexpr quint16 Utf8Names = 1 << 11;
    constexpr quint32 DosFolder = 0x10, DosArchive = 0x20;
    Bytes out;
    Bytes directory;
    for (const Entry& e : entries) {
        // A link's data is its target path, as Unix archivers store it.
        QByteArray data = isLink(e) ? e.symlinkTarget.toUtf8() : isFolder(e) ? QByteArray() : e.content;
        // The checksum covers the uncompressed data. Flipping one bit makes it differ from the
        // real one for certain.
        const quint32 crc = crc32(data) ^ (e.badCrc ? 0x00010000u : 0u);
        // Only a negative value means the real size, so 0 can be declared for an entry that has
        // data. The compressed size in the headers stays the true one.
        const quint64 size = e.declaredSize >= 0 ? quint64(e.declaredSize) : quint64(data.size());
        const bool deflated = e.method == Method::Deflated && !isLink(e) && !isFolder(e);
        QByteArray stored = data;
        if (deflated && !deflateRaw(data, &stored))
            return false;
        const QByteArray name = e.rawName.isEmpty() ? e.path.toUtf8() : e.rawName;
        const quint16 flags = e.utf8Flag ? Utf8Names : 0;
        const quint64 offset = quint64(out.size());
        // A raw name can make the entry a folder as well, but only for the attributes: data and
        // method go by the path.
        const bool folder = isFolder(e) || name.endsWith('/') || name.endsWith('\\');
        // Unix hosts keep the file mode in the upper 16 bits, so 0100644 becomes 0x81A40000. With
        // madeByDos a link gets the plain file attribute, and nothing here marks it as a link.
        const quint32 attributes = options.madeByDos ? (folder ? DosFolder : DosArchive)
                                                     : (isLink(e) ? 0120777u : folder ? 040755u : 0100644u) << 16;
        const quint16 method = deflated ? 8 : 0;
        // Declaring 5 GiB, for instance, brings in the ZIP64 field without the option being set.
        const bool zip64 = options.zip64 || size > Max32;
        const QDate date = e.dosTime.isValid() ? e.dosTime.date() : QDate(2024, 1, 1);
        const QTime time = e.dosTime.isValid() ? e.dosTime.time() : QTime(0, 0);
        // Seconds are halved to fit five bits: 13:45:31 is stored with 15 and reads back as
        // 13:45:30.
        const quint16 dosTime = quint16(time.hour() << 11 | time.minute() << 5 | time.second() / 2);
        // The year is counted from 1980 in seven bits, so dosTime has to lie between 1980 and
        // 2107. The default 2024-01-01 gives 44 << 9 | 1 << 5 | 1 = 0x5821.
        const quint16 dosDate = quint16((date.year() - 1980) << 9 | date.month() << 5 | date.day());
        const QByteArray localName = e.localName.isEmpty() ? name : e.localName;
        Bytes timestamp;
        if (e.extendedMtime >= 0) {
            timestamp.u16(0x5455);
            // Five bytes follow: the flags byte and a 32-bit time. With tag and length the field
            // takes 9 bytes, which the extra lengths below count through timestamp.size().
            timestamp.u16(5);
            timestamp.raw(QByteArray(1, '\x01'));  // the modification time only
            timestamp.u32(quint32(e.extendedMtime));
        }

        out.u32(0x04034b50);
        out.u16(45);
        out.u16(flags);
        out.u16(method);
        out.u16(dosTime);
        out.u16(dosDate);
        out.u32(crc);
        // All ones in a 32-bit field sends the reader to the ZIP64 extra field for the real value.
        out.u32(zip64 ? Max32 : quint32(stored.size()));
        out.u32(zip64 ? Max32 : quint32(size));
        out.u16(localName.size());
        // The ZIP64 field takes 2 + 2 + 8 + 8 = 20 bytes here, and 28 in the directory record,
        // which adds the offset. These sums must follow any change to the fields written below.
        out.u16((zip64 ? 20 : 0) + timestamp.size());
        out.raw(localName);
        if (zip64) {
            out.u16(1);
            out.u16(16);
            // The uncompressed size comes first here, the reverse of the order in the fixed
            // header.
            out.u64(size);
            out.u64(quint64(stored.size()));
        }
        out.raw(timestamp.data());
        out.raw(stored);

        directory.u32(0x02014b50);
        directory.u16(madeBy);
        directory.u16(45);
        directory.u16(flags);
        directory.u16(method);
        directory.u16(dosTime);
        directory.u16(dosDate);
        directory.u32(crc);
        directory.u32(zip64 ? Max32 : quint32(stored.size()));
        directory.u32(zip64 ? Max32 : quint32(size));
        directory.u16(name.size());
        directory.u16((zip64 ? 28 : 0) + timestamp.size());
        directory.u16(0);  // comment
        directory.u16(0);  // disk
        directory.u16(0);  // internal attributes
        directory.u32(attributes);
        directory.u32(zip64 ? Max32 : quint32(offset));
        directory.raw(name);
        if (zip64) {
            directory.u16(1);
            directory.u16(24);
            directory.u64(size);
            directory.u64(quint64(stored.size()));
            directory.u64(offset);
        }
        directory.raw(timestamp.data());
    }
    const quint64 directoryOffset = quint64(out.size());
    const quint64 count = quint64(entries.size());
    out.raw(directory.data());
    // 65536 entries no longer fit the 16-bit counts of the classic end record, so the ZIP64
    // records carry them.
    const bool zip64End = options.zip64 || count > 0xFFFF;
    if (zip64End) {
        const quint64 recordOffset = quint64(out.size());
        out.u32(0x06064b50);
        // The length of what follows in this record: 2 + 2 + 4 + 4 and four times 8.
        out.u64(44);
        out.u16(madeBy);
        out.u16(45);
        out.u32(0);
        out.u32(0);
        out.u64(count);
        out.u64(count);
        out.u64(quint64(directory.size()));
        out.u64(directoryOffset);
        out.u32(0x07064b50);  // locator
        out.u32(0);
        // A reader starts from the end of the file and finds the ZIP64 record through this offset.
        out.u64(recordOffset);
        out.u32(1);
    }
    out.u32(0x06054b50);
    out.u16(0);
    out.u16(0);
    out.u16(zip64End ? 0xFFFF : quint32(count));
    out.u16(zip64End ? 0xFFFF : quint32(count));
    out.u32(zip64End ? Max32 : quint32(directory.size()));
    out.u32(zip64End ? Max32 : quint32(directoryOffset));
    out.u16(0);

    QFile file(zipPath);
    return file.open(QIODevice::WriteOnly) && file.write(out.data()) == out.size();
}

}

// With dataDescriptors the raw header fields of the entries and madeByDos have no effect, and the
// entries get the present time.
bool write(const QString& zipPath, const QList<Entry>& entries, Options options)
{
    return options.dataDescriptors ? writeWithLibarchive(zipPath, entries, options)
                                   : writeClassic(zipPath, entries, options);
}

QStringList entryNames(const QString& zipPath)
{
    std::unique_ptr<archive, ReaderFree> zip(archive_read_new());
    archive_read_support_format_zip_seekable(zip.get());
    if (archive_read_open_filename(zip.get(), QFile::encodeName(zipPath).constData(), 65536) != ARCHIVE_OK)
        return {};
    QStringList names;
    // The reader owns this entry and reuses it for each header, so it must not be freed here.
    archive_entry* entry = nullptr;
    // Any status but ARCHIVE_OK ends the loop, the end of the archive and an error alike; names
    // read until then are returned.
    while (archive_read_next_header(zip.get(), &entry) == ARCHIVE_OK) {
        // Null when the name cannot be given as UTF-8; the stored bytes are then decoded as a
        // local file name.
        const char* utf8 = archive_entry_pathname_utf8(entry);
        names << (utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry)));
    }
    return names;
}

}
