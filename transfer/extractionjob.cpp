#include "transfer/extractionjob.h"

#include "transfer/diskextractor.h"
#include "transfer/entrypath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>

namespace QArchive {

namespace {

// Big reads keep libarchive's per-call cost small next to the copying.
constexpr size_t ReadBlockSize = 1024 * 1024;

// Unpacked files get ordinary rights whatever the archive says: a read-only folder from an
// archive would keep the staging folder from being cleared afterwards.
constexpr int FolderPermissions = 0755;
constexpr int FilePermissions = 0644;

void setNativePath(archive_entry* entry, const QString& path)
{
#ifdef Q_OS_WIN
    archive_entry_copy_pathname_w(entry, reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
#else
    // The file system's own bytes, so that no locale conversion inside libarchive can fail.
    archive_entry_copy_pathname(entry, QFile::encodeName(path).constData());
#endif
}

QString entryPathOf(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* local = archive_entry_pathname(entry))
        return QFile::decodeName(local);
    return QString();
}

}

ExtractionJob::ExtractionJob(const QString& archivePath, const QString& outputFolder)
    : m_archivePath(archivePath)
    , m_outputFolder(outputFolder)
{
}

ExtractionJob::~ExtractionJob()
{
    close();
}

ExtractionJob::Step ExtractionJob::step()
{
    switch (m_state) {
    case State::Closed:
        return open();
    case State::BetweenEntries:
        return nextEntry();
    case State::InFile:
        return copyBlock();
    case State::Done:
        return Step::Done;
    case State::Failed:
        break;
    }
    return Step::Failed;
}

ExtractionJob::Step ExtractionJob::open()
{
    const QFileInfo archiveInfo(m_archivePath);
    if (!archiveInfo.exists())
        return fail(DiskExtractor::ArchiveNotFound);
    if (!archiveInfo.isFile() || !QFile(m_archivePath).open(QIODevice::ReadOnly))
        return fail(DiskExtractor::ArchiveUnreadable);

    if (!QDir().mkpath(m_outputFolder))
        return fail(DiskExtractor::OutputUnwritable);
    // Links above the output folder are the user's business (a Downloads folder on another
    // disk); resolving them here lets the link check below start at the output folder.
    m_root = QFileInfo(m_outputFolder).canonicalFilePath();
    if (m_root.isEmpty() || !QFileInfo(m_root).isDir())
        return fail(DiskExtractor::OutputUnwritable);

    m_reader = archive_read_new();
    // Only the reader that works from the central directory: it knows every size up front, so
    // data descriptors and ZIP64 need nothing special, and a truncated archive is refused.
    archive_read_support_format_zip_seekable(m_reader);
#ifdef Q_OS_WIN
    const int opened = archive_read_open_filename_w(
        m_reader, reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(m_archivePath).utf16()), ReadBlockSize);
#else
    const int opened = archive_read_open_filename(m_reader, QFile::encodeName(m_archivePath).constData(), ReadBlockSize);
#endif
    if (opened != ARCHIVE_OK)
        return fail(DiskExtractor::ArchiveDamaged);  // the file itself opened above

    m_writer = archive_write_disk_new();
    // Our own checks come first (cleanEntryPath, passesOnlyRealFolders); libarchive's are the
    // second line and also catch a link appearing between our check and the write. The path
    // handed to it is absolute by construction (the resolved output folder plus a checked
    // relative path), which is why its no-absolute-paths flag cannot be set here.
    archive_write_disk_set_options(m_writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                 | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    m_outEntry = archive_entry_new();
    m_state = State::BetweenEntries;
    return Step::More;
}

ExtractionJob::Step ExtractionJob::nextEntry()
{
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(m_reader, &entry);
    if (read == ARCHIVE_EOF) {
        const bool closed = archive_write_close(m_writer) == ARCHIVE_OK;
        close();
        if (!closed)
            return fail(DiskExtractor::OutputUnwritable);
        m_state = State::Done;
        return Step::Done;
    }
    if (read < ARCHIVE_WARN)
        return fail(DiskExtractor::ArchiveDamaged);

    const mode_t type = archive_entry_filetype(entry);
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_is_encrypted(entry))
        return fail(DiskExtractor::UnsupportedEntry);

    QString relativePath;
    if (!cleanEntryPath(entryPathOf(entry), &relativePath))
        return fail(DiskExtractor::UnsafeEntryPath);
    if (relativePath.isEmpty()) {
        if (type == AE_IFDIR)
            return Step::More;  // the output folder itself
        return fail(DiskExtractor::UnsafeEntryPath);
    }
    if (!passesOnlyRealFolders(relativePath))
        return fail(DiskExtractor::UnsafeEntryPath);

    archive_entry_clear(m_outEntry);
    setNativePath(m_outEntry, m_root + QLatin1Char('/') + relativePath);
    archive_entry_set_filetype(m_outEntry, type);
    archive_entry_set_perm(m_outEntry, type == AE_IFDIR ? FolderPermissions : FilePermissions);
    if (archive_entry_mtime_is_set(entry))
        archive_entry_set_mtime(m_outEntry, archive_entry_mtime(entry), archive_entry_mtime_nsec(entry));
    if (type == AE_IFREG && archive_entry_size_is_set(entry))
        archive_entry_set_size(m_outEntry, archive_entry_size(entry));

    if (archive_write_header(m_writer, m_outEntry) < ARCHIVE_WARN)
        return fail(DiskExtractor::OutputUnwritable);
    if (type == AE_IFDIR) {
        if (archive_write_finish_entry(m_writer) < ARCHIVE_WARN)
            return fail(DiskExtractor::OutputUnwritable);
        return Step::More;
    }
    m_state = State::InFile;
    return Step::More;
}

ExtractionJob::Step ExtractionJob::copyBlock()
{
    const void* data = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int read = archive_read_data_block(m_reader, &data, &size, &offset);
    if (read == ARCHIVE_EOF) {
        if (archive_write_finish_entry(m_writer) < ARCHIVE_WARN)
            return fail(DiskExtractor::OutputUnwritable);
        m_state = State::BetweenEntries;
        return Step::More;
    }
    // A warning here is a checksum mismatch: the data is damaged.
    if (read != ARCHIVE_OK)
        return fail(DiskExtractor::ArchiveDamaged);
    if (archive_write_data_block(m_writer, data, size, offset) < ARCHIVE_WARN)
        return fail(DiskExtractor::OutputUnwritable);
    return Step::More;
}

// Every part of the path that already exists below the output folder must be a real folder
// (or, for the last part, a real file): writing through a link would leave the folder.
bool ExtractionJob::passesOnlyRealFolders(const QString& relativePath) const
{
    QString path = m_root;
    for (const QString& part : relativePath.split(QLatin1Char('/'))) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink() || info.isJunction())
            return false;
        if (!info.exists())
            return true;  // nothing below it exists either
    }
    return true;
}

ExtractionJob::Step ExtractionJob::fail(short code)
{
    close();
    m_error = code;
    m_state = State::Failed;
    return Step::Failed;
}

void ExtractionJob::close()
{
    if (m_reader)
        archive_read_free(m_reader);
    if (m_writer)
        archive_write_free(m_writer);
    if (m_outEntry)
        archive_entry_free(m_outEntry);
    m_reader = nullptr;
    m_writer = nullptr;
    m_outEntry = nullptr;
}

}
