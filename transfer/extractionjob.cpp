#include "transfer/extractionjob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <system_error>

namespace QArchive {

namespace {

// Big reads keep libarchive's per-call cost small next to the copying.
constexpr size_t ReadBlockSize = 1024 * 1024;

// Unpacked files get ordinary rights whatever the archive says: a read-only folder from an
// archive would keep the staging folder from being cleared afterwards.
constexpr int FolderPermissions = 0755;
constexpr int FilePermissions = 0644;

// How far "name (2).ext", "name (3).ext"... is tried before giving up.
constexpr int MostNumberedNames = 10000;

void setNativePath(archive_entry* entry, const QString& path)
{
#ifdef Q_OS_WIN
    archive_entry_copy_pathname_w(entry, reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
#else
    // The file system's own bytes, so that no locale conversion inside libarchive can fail.
    archive_entry_copy_pathname(entry, QFile::encodeName(path).constData());
#endif
}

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

QString parentOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

bool isLink(const QFileInfo& info)
{
    return info.isSymLink() || info.isJunction();
}

bool isPresent(const QFileInfo& info)
{
    return info.exists() || isLink(info);  // a dangling link does not "exist"
}

}

ExtractionJob::ExtractionJob(const QString& archivePath, const QString& outputFolder,
                             DiskExtractor::ExistingFiles existing)
    : m_archivePath(archivePath)
    , m_outputFolder(outputFolder)
    , m_existing(existing)
{
}

ExtractionJob::~ExtractionJob()
{
    close();
    // Stopped before its end: what it wrote is no unpacked archive.
    if (m_state != State::Done && m_state != State::Failed)
        m_journal.rollBack();
}

ExtractionJob::Step ExtractionJob::step()
{
    switch (m_state) {
    case State::Closed:
        return open();
    case State::Scanning:
        return scanEntry();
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
        return fail(DiskExtractor::ArchiveNotFound, m_archivePath);
    if (!archiveInfo.isFile() || !QFile(m_archivePath).open(QIODevice::ReadOnly))
        return fail(DiskExtractor::ArchiveUnreadable, m_archivePath);

    if (!createOutputFolder())
        return fail(DiskExtractor::OutputUnwritable, QStringLiteral("cannot create the folder %1").arg(m_outputFolder));
    // Links above the output folder are the user's business (a Downloads folder on another
    // disk); resolving them here lets the link check below start at the output folder.
    m_root = QFileInfo(m_outputFolder).canonicalFilePath();
    if (m_root.isEmpty() || !QFileInfo(m_root).isDir())
        return fail(DiskExtractor::OutputUnwritable, QStringLiteral("%1 is no folder").arg(m_outputFolder));

    if (!openReader())
        return fail(DiskExtractor::ArchiveDamaged, QString::fromUtf8(archive_error_string(m_reader)));
    m_state = State::Scanning;
    return Step::More;
}

// Only the reader that works from the central directory: it knows every size up front, so data
// descriptors and ZIP64 need nothing special, and a truncated archive is refused.
bool ExtractionJob::openReader()
{
    if (m_reader)
        archive_read_free(m_reader);
    m_reader = archive_read_new();
    archive_read_support_format_zip_seekable(m_reader);
#ifdef Q_OS_WIN
    const int opened = archive_read_open_filename_w(
        m_reader, reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(m_archivePath).utf16()), ReadBlockSize);
#else
    const int opened = archive_read_open_filename(m_reader, QFile::encodeName(m_archivePath).constData(), ReadBlockSize);
#endif
    return opened == ARCHIVE_OK;
}

// Like QDir::mkpath, but each folder it makes is journalled, so that a failed run takes it back.
bool ExtractionJob::createOutputFolder()
{
    QStringList missing;
    for (QString path = QDir::cleanPath(QDir(m_outputFolder).absolutePath()); !isPresent(QFileInfo(path));
         path = QFileInfo(path).path()) {
        missing.prepend(path);
        if (QFileInfo(path).path() == path)
            break;
    }
    for (const QString& path : std::as_const(missing)) {
        m_journal.creatingFolder(path);
        if (!QDir().mkdir(path))
            return false;
    }
    return true;
}

// The first reading: every entry is checked and its path claimed before anything is written.
ExtractionJob::Step ExtractionJob::scanEntry()
{
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(m_reader, &entry);
    if (read == ARCHIVE_EOF) {
        if (!openReader())
            return fail(DiskExtractor::ArchiveDamaged, QString::fromUtf8(archive_error_string(m_reader)));
        m_writer = archive_write_disk_new();
        // Our own checks come first (cleanEntryPath, makeFolders, the checks in startFile);
        // libarchive's are the second line and also catch a link appearing between our check
        // and the write. Nothing is ever overwritten by it: an existing file was moved aside
        // or avoided before. The path handed to it is absolute by construction (the resolved
        // output folder plus a checked relative path), which is why its no-absolute-paths flag
        // cannot be set here.
        archive_write_disk_set_options(m_writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
        m_outEntry = archive_entry_new();
        m_state = State::BetweenEntries;
        return Step::More;
    }
    if (read != ARCHIVE_OK)
        return fail(DiskExtractor::ArchiveDamaged, QString::fromUtf8(archive_error_string(m_reader)));

    EntryInfo info;
    QString detail;
    if (const short refused = readEntry(entry, &info, &detail))
        return fail(refused, detail);
    QString earlier;
    if (!info.relativePath.isEmpty() && !m_claims.claim(info.relativePath, info.folder, &earlier))
        return fail(DiskExtractor::DuplicateEntryPath,
                    QStringLiteral("\"%1\" and \"%2\" are one path").arg(earlier, info.relativePath));
    m_scannedPaths.append(info.relativePath);
    return Step::More;
}

// The checks both readings make; 0 or the DiskExtractor::Error that refuses the entry.
short ExtractionJob::readEntry(archive_entry* entry, EntryInfo* info, QString* detail) const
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
    info->folder = type == AE_IFDIR;
    if (!cleanEntryPath(name, &info->relativePath) || (info->relativePath.isEmpty() && !info->folder)) {
        *detail = QStringLiteral("%1 would leave the output folder").arg(name);
        return DiskExtractor::UnsafeEntryPath;
    }
    return 0;
}

// The second reading: the same entries again, now written.
ExtractionJob::Step ExtractionJob::nextEntry()
{
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(m_reader, &entry);
    if (read == ARCHIVE_EOF) {
        if (m_entryIndex != m_scannedPaths.size())
            return fail(DiskExtractor::ArchiveDamaged, QStringLiteral("the archive changed while it was read"));
        // Closing sets the folders' times; it must succeed like every write before it.
        if (archive_write_close(m_writer) != ARCHIVE_OK)
            return failWrite(QString());
        close();
        m_journal.commit();
        m_state = State::Done;
        return Step::Done;
    }
    if (read != ARCHIVE_OK)
        return fail(DiskExtractor::ArchiveDamaged, QString::fromUtf8(archive_error_string(m_reader)));

    EntryInfo info;
    QString detail;
    if (const short refused = readEntry(entry, &info, &detail))
        return fail(refused, detail);
    if (m_entryIndex >= m_scannedPaths.size() || m_scannedPaths.at(m_entryIndex++) != info.relativePath)
        return fail(DiskExtractor::ArchiveDamaged, QStringLiteral("the archive changed while it was read"));
    if (info.relativePath.isEmpty())
        return Step::More;  // the output folder itself
    if (info.folder)
        return makeFolders(info.relativePath);
    const Step folders = makeFolders(parentOf(info.relativePath));
    if (folders != Step::More)
        return folders;
    return startFile(entry, info.relativePath);
}

// Creates what is missing of the folder `relativePath` (empty: the output folder), one folder
// at a time so that each is journalled. Every part that exists must be a real folder: writing
// through a link would leave the output folder.
ExtractionJob::Step ExtractionJob::makeFolders(const QString& relativePath)
{
    if (relativePath.isEmpty())
        return Step::More;
    QString path;
    for (const QString& part : relativePath.split(QLatin1Char('/'))) {
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) + part;
        const QFileInfo info(absolute(path));
        if (isLink(info))
            return fail(DiskExtractor::UnsafeEntryPath, QStringLiteral("%1 is a link").arg(path));
        if (info.isDir())
            continue;
        if (info.exists())
            return fail(DiskExtractor::OutputUnwritable, QStringLiteral("%1: a file is in the way of a folder").arg(path));
        archive_entry_clear(m_outEntry);
        setNativePath(m_outEntry, absolute(path));
        archive_entry_set_filetype(m_outEntry, AE_IFDIR);
        archive_entry_set_perm(m_outEntry, FolderPermissions);
        m_journal.creatingFolder(absolute(path));
        if (archive_write_header(m_writer, m_outEntry) != ARCHIVE_OK || archive_write_finish_entry(m_writer) != ARCHIVE_OK)
            return failWrite(path);
    }
    return Step::More;
}

ExtractionJob::Step ExtractionJob::startFile(archive_entry* entry, const QString& relativePath)
{
    QString target = relativePath;
    const QFileInfo existing(absolute(relativePath));
    if (isPresent(existing)) {
        if (m_existing == DiskExtractor::ExistingFiles::WriteBeside) {
            target = freeNameBeside(relativePath);
            if (target.isEmpty())
                return fail(DiskExtractor::OutputUnwritable, QStringLiteral("%1: no free name beside it").arg(relativePath));
            m_renamed.append({ relativePath, target });
        } else if (isLink(existing)) {
            return fail(DiskExtractor::UnsafeEntryPath, QStringLiteral("%1 is a link").arg(relativePath));
        } else if (existing.isDir()) {
            return fail(DiskExtractor::OutputUnwritable, QStringLiteral("%1: a folder is in the way of a file").arg(relativePath));
        } else {
            // Moved aside rather than overwritten, so that a failed run can put it back.
            const QString aside = asideName(existing.filePath());
            m_journal.movedAside(existing.filePath(), aside);
            if (aside.isEmpty() || !QFile::rename(existing.filePath(), aside))
                return fail(DiskExtractor::OutputUnwritable, QStringLiteral("%1 cannot be replaced").arg(relativePath));
        }
    }

    archive_entry_clear(m_outEntry);
    setNativePath(m_outEntry, absolute(target));
    archive_entry_set_filetype(m_outEntry, AE_IFREG);
    archive_entry_set_perm(m_outEntry, FilePermissions);
    if (archive_entry_mtime_is_set(entry))
        archive_entry_set_mtime(m_outEntry, archive_entry_mtime(entry), archive_entry_mtime_nsec(entry));
    // No size for the writer: it would pad the file to it, and the size is the archive's word,
    // checked against the data as it comes (copyBlock, finishFile).
    m_declaredSize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    m_written = 0;
    m_fileRelativePath = target;
    m_journal.creatingFile(absolute(target));
    if (archive_write_header(m_writer, m_outEntry) != ARCHIVE_OK)
        return failWrite(target);
    m_state = State::InFile;
    return Step::More;
}

ExtractionJob::Step ExtractionJob::copyBlock()
{
    const void* data = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int read = archive_read_data_block(m_reader, &data, &size, &offset);
    if (read == ARCHIVE_EOF)
        return finishFile();
    // A warning here is a checksum or size mismatch: the data is damaged.
    if (read != ARCHIVE_OK)
        return failRead(m_fileRelativePath);
    if (m_declaredSize >= 0 && qint64(size) > m_declaredSize - m_written)
        return fail(DiskExtractor::ArchiveDamaged,
                    QStringLiteral("%1: more data than the %2 bytes declared").arg(m_fileRelativePath).arg(m_declaredSize));
    // Written where the bytes so far end, whatever offset the reader names: exactly the data
    // delivered, no holes.
    if (archive_write_data_block(m_writer, data, size, m_written) != ARCHIVE_OK)
        return failWrite(m_fileRelativePath);
    m_written += qint64(size);
    return Step::More;
}

ExtractionJob::Step ExtractionJob::finishFile()
{
    // The reader compares only the low 32 bits of the declared and the delivered size.
    if (m_declaredSize >= 0 && m_written != m_declaredSize)
        return fail(DiskExtractor::ArchiveDamaged, QStringLiteral("%1: %2 bytes declared, %3 delivered")
                                                       .arg(m_fileRelativePath)
                                                       .arg(m_declaredSize)
                                                       .arg(m_written));
    if (archive_write_finish_entry(m_writer) != ARCHIVE_OK)
        return failWrite(m_fileRelativePath);
    const qint64 onDisk = QFileInfo(absolute(m_fileRelativePath)).size();
    if (onDisk != m_written)
        return fail(DiskExtractor::OutputUnwritable,
                    QStringLiteral("%1: %2 bytes written, %3 on disk").arg(m_fileRelativePath).arg(m_written).arg(onDisk));
    m_state = State::BetweenEntries;
    return Step::More;
}

// "name (2).ext", "name (3).ext"... beside the existing file: the first that is neither on disk
// nor a path of the archive's own, which would otherwise be written beside in its turn.
QString ExtractionJob::freeNameBeside(const QString& relativePath) const
{
    const QString folder = parentOf(relativePath);
    const QString fileName = relativePath.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    for (int number = 2; number <= MostNumberedNames; ++number) {
        const QString name = numberedFileName(fileName, number);
        const QString candidate = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        if (!m_claims.contains(candidate) && !isPresent(QFileInfo(absolute(candidate))))
            return candidate;
    }
    return QString();
}

// A free hidden name in the file's folder for the file it replaces, until the run is over.
QString ExtractionJob::asideName(const QString& absolutePath) const
{
    const QFileInfo info(absolutePath);
    for (int number = 1; number <= MostNumberedNames; ++number) {
        const QString name = QStringLiteral(".%1.replaced-%2").arg(info.fileName()).arg(number);
        const QString candidate = info.path() + QLatin1Char('/') + name;
        const QString relative = QDir(m_root).relativeFilePath(candidate);
        if (!m_claims.contains(relative) && !isPresent(QFileInfo(candidate)))
            return candidate;
    }
    return QString();
}

ExtractionJob::Step ExtractionJob::failRead(const QString& relativePath)
{
    return fail(DiskExtractor::ArchiveDamaged,
                QStringLiteral("%1: %2").arg(relativePath, QString::fromUtf8(archive_error_string(m_reader))));
}

// A write libarchive refused: for want of room (a full disk or quota, a file larger than the
// file system or the process may write) or for any other reason.
ExtractionJob::Step ExtractionJob::failWrite(const QString& relativePath)
{
    const int error = archive_errno(m_writer);
    const short code = isNoRoom(error) ? DiskExtractor::OutputFull : DiskExtractor::OutputUnwritable;
    QString why = QString::fromLocal8Bit(archive_error_string(m_writer));
    if (error > 0)
        why += QStringLiteral(" (%1)").arg(QString::fromStdString(std::generic_category().message(error)));
    return fail(code, relativePath.isEmpty() ? why : QStringLiteral("%1: %2").arg(relativePath, why));
}

ExtractionJob::Step ExtractionJob::fail(short code, const QString& detail)
{
    close();
    m_journal.rollBack();
    m_error = code;
    m_errorDetail = detail;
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
