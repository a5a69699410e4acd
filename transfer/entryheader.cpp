#include "transfer/entryheader.h"

#include "transfer/diskextractor.h"
#include "transfer/entrypath.h"

#include <QDir>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>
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

}

short readEntryHeader(archive_entry* entry, EntryHeader* header, QString* detail)
{
    QString name;
    if (!entryNameOf(entry, &name)) {
        *detail = QStringLiteral("an entry name flagged as UTF-8 is not UTF-8");
        return DiskExtractor::ArchiveDamaged;
    }
    const mode_t type = archive_entry_filetype(entry);
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_is_encrypted(entry)) {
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
