#include "transfer/entryheader.h"

#include "transfer/centraldirectory.h"
#include "transfer/diskextractor.h"
#include "transfer/entrypath.h"

#include <QDir>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <system_error>

namespace QArchive {

namespace {

// libarchive hands out an entry's name as UTF-8 when it knows how to read it: always for names
// with the UTF-8 flag, which are dropped (both calls give null) when they are not UTF-8 after
// all, and for names without the flag that are valid UTF-8. The others, without the flag and
// not UTF-8, it keeps as the bytes of the header, which decodeEntryName reads.
bool entryNameOf(archive_entry* entry, QString* name)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        *name = QString::fromUtf8(utf8);
        return true;
    }
    if (const char* stored = archive_entry_pathname(entry)) {
        *name = decodeEntryName(QByteArray(stored));
        return true;
    }
    return false;
}

bool isNoRoom(int error)
{
    if (error == ENOSPC || error == EFBIG)
        return true;
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return false;
}

// The checks every entry passes, however it was read.
short checkEntry(const QString& name, unsigned type, bool linkOrEncrypted, EntryHeader* header, QString* detail)
{
    if ((type != AE_IFREG && type != AE_IFDIR) || linkOrEncrypted) {
        *detail = QStringLiteral("%1 is a link, special or encrypted").arg(name);
        return DiskExtractor::UnsupportedEntry;
    }
    header->folder = type == AE_IFDIR;
    if (!cleanEntryPath(name, &header->relativePath) || (header->relativePath.isEmpty() && !header->folder)) {
        *detail = QStringLiteral("%1 would leave the output folder").arg(name);
        return DiskExtractor::UnsafeEntryPath;
    }
    return 0;
}

constexpr quint16 EncryptedFlag = 1 << 0;
constexpr quint16 StrongEncryptionFlag = 1 << 6;
constexpr quint16 Utf8NameFlag = 1 << 11;
constexpr quint8 MadeOnDos = 0;
constexpr quint8 MadeOnUnix = 3;
constexpr quint32 DosFolderAttribute = 0x10;

bool isAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
}

}

short readEntryHeader(archive_entry* entry, EntryHeader* header, QString* detail)
{
    QString name;
    if (!entryNameOf(entry, &name)) {
        *detail = QStringLiteral("an entry name flagged as UTF-8 is not UTF-8");
        return DiskExtractor::ArchiveDamaged;
    }
    return checkEntry(name, unsigned(archive_entry_filetype(entry)),
                      archive_entry_hardlink(entry) || archive_entry_is_encrypted(entry), header, detail);
}

bool recordDescribesItsEntry(const CentralRecord& record)
{
    // Names without the UTF-8 flag go through the system's code page conversion in the reader
    // (the OEM code page on Windows); only plain ASCII comes out the same everywhere.
    return !record.namingExtra && ((record.flags & Utf8NameFlag) || isAscii(record.name));
}

short readRecordHeader(const CentralRecord& record, EntryHeader* header, QString* detail)
{
    // The reader keeps a name up to its first NUL byte, as a C string.
    const qsizetype nul = record.name.indexOf('\0');
    const QByteArray stored = nul < 0 ? record.name : record.name.left(nul);
    QString name;
    if (record.flags & Utf8NameFlag) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        name = utf8.decode(stored);
        if (utf8.hasError()) {
            *detail = QStringLiteral("an entry name flagged as UTF-8 is not UTF-8");
            return DiskExtractor::ArchiveDamaged;
        }
    } else {
        name = decodeEntryName(stored);
    }
    // The type as the reader sees it: the Unix mode where a Unix system wrote the entry, the
    // folder bit where DOS did, none otherwise; then a name that ends in '/' is a folder whatever
    // the type, and one without a type is a file.
    unsigned type = 0;
    if (record.madeBy == MadeOnUnix)
        type = (record.externalAttributes >> 16) & AE_IFMT;
    else if (record.madeBy == MadeOnDos)
        type = (record.externalAttributes & DosFolderAttribute) ? AE_IFDIR : AE_IFREG;
    if (type != AE_IFDIR) {
        if (stored.endsWith('/'))
            type = AE_IFDIR;
        else if (type == 0)
            type = AE_IFREG;
    }
    const bool encrypted = record.flags & (EncryptedFlag | StrongEncryptionFlag);
    return checkEntry(name, type, encrypted, header, detail);
}

void setNativePath(archive_entry* entry, const QString& path)
{
#ifdef Q_OS_WIN
    archive_entry_copy_pathname_w(entry, reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
#else
    // The file system's own bytes, so that no locale conversion inside libarchive can fail.
    archive_entry_copy_pathname(entry, QFile::encodeName(path).constData());
#endif
}

short writeFailure(struct archive* writer, const QString& relativePath, QString* detail)
{
    const int error = archive_errno(writer);
    QString why = QString::fromLocal8Bit(archive_error_string(writer));
    if (error > 0)
        why += QStringLiteral(" (%1)").arg(QString::fromStdString(std::generic_category().message(error)));
    *detail = relativePath.isEmpty() ? why : QStringLiteral("%1: %2").arg(relativePath, why);
    return isNoRoom(error) ? DiskExtractor::OutputFull : DiskExtractor::OutputUnwritable;
}

QString readFailure(struct archive* reader, const QString& relativePath)
{
    const QString why = QString::fromUtf8(archive_error_string(reader));
    return relativePath.isEmpty() ? why : QStringLiteral("%1: %2").arg(relativePath, why);
}

}
