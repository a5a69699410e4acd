#include "transfer/extractionjob.h"

#include "transfer/archiveview.h"
#include "transfer/centraldirectory.h"
#include "transfer/entryheader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <limits>
#include <numeric>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace QArchive {

namespace {

// Unpacked folders get ordinary rights whatever the archive says: a read-only folder from an
// archive would keep the staging folder from being cleared afterwards.
constexpr int FolderPermissions = 0755;

// How far "name (2).ext", "name (3).ext"... is tried before giving up.
constexpr int MostNumberedNames = 10000;

// Each writer reads and inflates on its own, so writers gain up to the processors' count
// (measured up to 15, many small files); the cap bounds their buffers (about 0.4 MiB each).
constexpr int MostWriters = 16;
// Below this many packed bytes per writer, opening a reader and skipping to its share costs
// more than the writer gains.
constexpr qint64 PackedBytesPerWriter = 8 * 1024 * 1024;
// A reader keeps about this much for every entry it sees (its central directory), and this is
// what all readers together may keep where each must see the whole archive: with the plan and
// the journal (about 250 bytes an entry) a run of 70 000 entries stays below 64 MiB.
constexpr qint64 ReaderBytesPerEntry = 200;
constexpr qint64 ReaderMemory = 32 * 1024 * 1024;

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

QString folded(const QString& relativePath)
{
    return relativePath.toCaseFolded();
}

}

ExtractionJob::ExtractionJob(const QString& archivePath, const QString& outputFolder,
                             DiskExtractor::ExistingFiles existing, int writers)
    : m_archivePath(archivePath)
    , m_outputFolder(outputFolder)
    , m_existing(existing)
    , m_requestedWriters(writers)
    , m_run(m_root, m_plan, m_journal)
{
}

ExtractionJob::~ExtractionJob()
{
    close();
    for (const auto& writer : m_writers)
        writer->close();
    // Stopped before its end: what it wrote is no unpacked archive.
    if (m_state != State::Done && m_state != State::Failed)
        m_journal.rollBack();
}

int ExtractionJob::automaticWriters(qint64 packedBytes, qsizetype files, bool eachSeesTheWholeArchive)
{
    qint64 writers = std::min(QThread::idealThreadCount(), MostWriters);
    writers = std::min(writers, packedBytes / PackedBytesPerWriter);
    if (eachSeesTheWholeArchive)
        writers = std::min<qint64>(writers, ReaderMemory / (ReaderBytesPerEntry * std::max<qsizetype>(1, files)));
    return int(std::max<qint64>(1, writers));
}

void ExtractionJob::cancel()
{
    m_run.stop();
}

ExtractionJob::Step ExtractionJob::step()
{
    switch (m_state) {
    case State::Closed:
        return open();
    case State::Listing:
        return listRecord();
    case State::Scanning:
        return scanEntry();
    case State::Preparing:
        return prepareEntry();
    case State::Writing:
        return write();
    case State::Done:
        return Step::Done;
    case State::Failed:
    case State::Abandoned:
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
    // disk); resolving them here lets the link checks start at the output folder.
    m_root = QFileInfo(m_outputFolder).canonicalFilePath();
    if (m_root.isEmpty() || !QFileInfo(m_root).isDir())
        return fail(DiskExtractor::OutputUnwritable, QStringLiteral("%1 is no folder").arg(m_outputFolder));
    m_journal.setFolder(m_root);

    if (readDirectory()) {
        m_state = State::Listing;
        return Step::More;
    }
    m_source = std::make_unique<ArchiveSource>(m_archivePath);
    if (!m_source->open())
        return fail(DiskExtractor::ArchiveDamaged, readFailure(m_source->reader(), QString()));
    m_state = State::Scanning;
    return Step::More;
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
    if (!missing.isEmpty())
        m_madeFolders.insert(QString());
    return true;
}

// The headers alone: every entry is checked and its path claimed before anything is written.
ExtractionJob::Step ExtractionJob::scanEntry()
{
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(m_source->reader(), &entry);
    if (read == ARCHIVE_EOF)
        return finishScan();
    if (read != ARCHIVE_OK)
        return fail(DiskExtractor::ArchiveDamaged, readFailure(m_source->reader(), QString()));

    EntryHeader header;
    QString detail;
    if (const short refused = readEntryHeader(entry, &header, &detail))
        return fail(refused, detail);
    QString earlier;
    if (!header.relativePath.isEmpty() && !m_claims.claim(header.relativePath, header.folder, &earlier))
        return fail(DiskExtractor::DuplicateEntryPath,
                    QStringLiteral("\"%1\" and \"%2\" are one path").arg(earlier, header.relativePath));
    PlannedEntry planned;
    planned.relativePath = header.relativePath;
    planned.writtenPath = header.relativePath;
    planned.folder = header.folder;
    planned.size = !header.folder && archive_entry_size_is_set(entry) ? std::max<qint64>(0, archive_entry_size(entry)) : 0;
    m_plan.append(planned);
    m_dataStarts.append(m_source->position());
    return Step::More;
}

// Where the archive is laid out plainly, its central directory lists the entries the header
// pass would find, in the reader's order (that of their local headers): the plan then comes from
// there, with the same checks (listRecord), and nothing reads the archive through before the
// writers start. False where the headers must be read (another layout, names the reader may
// decode otherwise).
bool ExtractionJob::readDirectory()
{
    QFile file(m_archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::optional<CentralDirectory> directory = readCentralDirectory(file);
    if (!directory)
        return false;
    const QList<CentralRecord>& records = directory->records;
    for (const CentralRecord& record : records) {
        if (record.localHeader >= directory->offset || !recordDescribesItsEntry(record))
            return false;
    }
    QList<qsizetype> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](qsizetype a, qsizetype b) { return records.at(a).localHeader < records.at(b).localHeader; });
    m_localHeaders.reserve(order.size());
    for (const qsizetype i : std::as_const(order))
        m_localHeaders.append(records.at(i).localHeader);
    m_plan.reserve(order.size());
    m_directory = std::move(directory);
    m_directoryOrder = std::move(order);
    return true;
}

// One record of the directory, in the order of the local headers, checked as scanEntry checks a
// header.
ExtractionJob::Step ExtractionJob::listRecord()
{
    const qsizetype i = m_plan.size();
    if (i == m_directoryOrder.size()) {
        takeRecordsForTheWriters();
        // The views need the records' places only.
        for (CentralRecord& record : m_directory->records)
            record.name = QByteArray();
        m_directoryOrder = {};
        return startPreparing();
    }
    const CentralRecord& record = m_directory->records.at(m_directoryOrder.at(i));
    EntryHeader header;
    QString detail;
    if (const short refused = readRecordHeader(record, &header, &detail))
        return fail(refused, detail);
    QString earlier;
    if (!header.relativePath.isEmpty() && !m_claims.claim(header.relativePath, header.folder, &earlier))
        return fail(DiskExtractor::DuplicateEntryPath,
                    QStringLiteral("\"%1\" and \"%2\" are one path").arg(earlier, header.relativePath));
    const qint64 next = i + 1 < m_localHeaders.size() ? m_localHeaders.at(i + 1) : m_directory->offset;
    PlannedEntry planned;
    planned.relativePath = header.relativePath;
    planned.writtenPath = header.relativePath;
    planned.folder = header.folder;
    planned.size = header.folder ? 0 : record.uncompressedSize;
    planned.span = next - record.localHeader;
    m_plan.append(planned);
    return Step::More;
}

// Where every entry is stored or deflated, the writers read the entries by their records
// themselves: the archive library's reader converts every entry's time under the C library's
// process-wide lock, twice an entry, which writers side by side queue on. The times are
// converted here instead, once for each value the archive holds.
void ExtractionJob::takeRecordsForTheWriters()
{
    const QList<CentralRecord>& records = m_directory->records;
    if (!std::all_of(records.begin(), records.end(), &RecordedEntry::isReadable))
        return;
    QList<RecordedEntry> recorded;
    recorded.reserve(m_directoryOrder.size());
    for (qsizetype i = 0; i < m_directoryOrder.size(); ++i) {
        const CentralRecord& record = records.at(m_directoryOrder.at(i));
        const qint64 next = i + 1 < m_localHeaders.size() ? m_localHeaders.at(i + 1) : m_directory->offset;
        recorded.append(RecordedEntry::of(record, next));
        if (!m_plan.at(i).folder)
            m_run.times.add(record.dosTime);
    }
    m_run.records = std::move(recorded);
}

ExtractionJob::Step ExtractionJob::finishScan()
{
    const qint64 end = m_source->fileSize();
    m_source.reset();
    for (qsizetype i = 0; i < m_plan.size(); ++i) {
        const qint64 next = i + 1 < m_plan.size() ? m_dataStarts.at(i + 1) : end;
        m_plan[i].span = std::max<qint64>(0, next - m_dataStarts.at(i));
    }
    return startPreparing();
}

ExtractionJob::Step ExtractionJob::startPreparing()
{
    // The sizes are the archive's word, up to 2^63 each: the sum stops at the largest count.
    qint64 total = 0;
    for (const PlannedEntry& entry : std::as_const(m_plan))
        total = entry.size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + entry.size;
    m_total = total;

    // Our own checks come first (makeFolders); libarchive's are the second line.
    m_folderWriter.emplace(ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    m_state = State::Preparing;
    return Step::More;
}

// One entry in archive order: its folders made, and for a file every name that depends on the
// output folder decided as a lone writer would at this point.
ExtractionJob::Step ExtractionJob::prepareEntry()
{
    if (m_prepared == m_plan.size())
        return startWriting();
    PlannedEntry& entry = m_plan[m_prepared++];
    if (entry.relativePath.isEmpty())
        return Step::More;  // the output folder itself
    if (!makeFolders(entry.folder ? entry.relativePath : parentOf(entry.relativePath)))
        return Step::Failed;
    if (!entry.folder && !prepareFile(&entry))
        return Step::Failed;
    return Step::More;
}

// Creates what is missing of the folder `relativePath` (empty: the output folder), one folder
// at a time so that each is journalled. Every part that exists must be a real folder: writing
// through a link would leave the output folder.
bool ExtractionJob::makeFolders(const QString& relativePath)
{
    if (relativePath.isEmpty() || m_checkedFolders.contains(relativePath))
        return true;
    QString path;
    for (const QString& part : relativePath.split(QLatin1Char('/'))) {
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) + part;
        if (m_checkedFolders.contains(path))
            continue;
        const QFileInfo info(absolute(path));
        if (isLink(info))
            return refuse(DiskExtractor::UnsafeEntryPath, QStringLiteral("%1 is a link").arg(path));
        if (!info.isDir()) {
            if (info.exists())
                return refuse(DiskExtractor::OutputUnwritable, QStringLiteral("%1: a file is in the way of a folder").arg(path));
            archive_entry* folder = m_folderWriter->describe(absolute(path), AE_IFDIR, FolderPermissions);
            m_journal.creatingFolder(absolute(path));
            if (archive_write_header(m_folderWriter->handle(), folder) != ARCHIVE_OK
                || archive_write_finish_entry(m_folderWriter->handle()) != ARCHIVE_OK) {
                QString detail;
                const short code = writeFailure(m_folderWriter->handle(), path, &detail);
                return refuse(code, detail);
            }
            m_madeFolders.insert(path);
        }
        m_checkedFolders.insert(path);
    }
    return true;
}

// What happens to a file that is already where the entry goes: it is written beside under a
// free name, or the file is moved aside by its writer, to come back if the run fails.
bool ExtractionJob::prepareFile(PlannedEntry* entry)
{
    // A folder the run has just made holds nothing but what the run writes, and no two entries
    // name one file: a fresh folder of many thousand files costs no look at each.
    if (m_madeFolders.contains(parentOf(entry->relativePath)))
        return true;
    const QFileInfo existing(absolute(entry->relativePath));
    if (!isPresent(existing))
        return true;
    if (m_existing == DiskExtractor::ExistingFiles::WriteBeside) {
        entry->writtenPath = freeNameBeside(entry->relativePath);
        if (entry->writtenPath.isEmpty())
            return refuse(DiskExtractor::OutputUnwritable, QStringLiteral("%1: no free name beside it").arg(entry->relativePath));
        m_chosenNames.insert(folded(entry->writtenPath));
        m_renamed.append({ entry->relativePath, entry->writtenPath });
        return true;
    }
    if (isLink(existing))
        return refuse(DiskExtractor::UnsafeEntryPath, QStringLiteral("%1 is a link").arg(entry->relativePath));
    if (existing.isDir())
        return refuse(DiskExtractor::OutputUnwritable, QStringLiteral("%1: a folder is in the way of a file").arg(entry->relativePath));
    entry->asidePath = asideName(existing.filePath());
    if (entry->asidePath.isEmpty())
        return refuse(DiskExtractor::OutputUnwritable, QStringLiteral("%1 cannot be replaced").arg(entry->relativePath));
    m_chosenNames.insert(folded(QDir(m_root).relativeFilePath(entry->asidePath)));
    return true;
}

// Whether a name is the archive's own or one chosen for an earlier entry; either would be
// written in its turn.
bool ExtractionJob::isTaken(const QString& relativePath) const
{
    return m_claims.contains(relativePath) || m_chosenNames.contains(folded(relativePath));
}

// "name (2).ext", "name (3).ext"... beside the existing file: the first that is neither on disk
// nor taken.
QString ExtractionJob::freeNameBeside(const QString& relativePath) const
{
    const QString folder = parentOf(relativePath);
    const QString fileName = relativePath.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    for (int number = 2; number <= MostNumberedNames; ++number) {
        const QString name = numberedFileName(fileName, number);
        const QString candidate = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        if (!isTaken(candidate) && !isPresent(QFileInfo(absolute(candidate))))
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
        if (!isTaken(QDir(m_root).relativeFilePath(candidate)) && !isPresent(QFileInfo(candidate)))
            return candidate;
    }
    return QString();
}

ExtractionJob::Step ExtractionJob::startWriting()
{
    // Folders are whole now; nothing else is left for this writer to set.
    const bool closed = archive_write_close(m_folderWriter->handle()) == ARCHIVE_OK;
    QString detail;
    const short code = closed ? 0 : writeFailure(m_folderWriter->handle(), QString(), &detail);
    close();
    if (!closed)
        return fail(code, detail);
    // What only the checks and the choice of names needed goes before the writers' readers
    // come, each with the whole central directory.
    m_claims = {};
    m_checkedFolders = {};
    m_madeFolders = {};
    m_chosenNames = {};

    qsizetype files = 0;
    qint64 packed = 0;
    for (const PlannedEntry& entry : std::as_const(m_plan)) {
        files += entry.folder ? 0 : 1;
        packed += entry.span;
    }
    int writers = m_requestedWriters > 0 ? m_requestedWriters : automaticWriters(packed, files, false);
    writers = int(std::max<qsizetype>(1, std::min<qsizetype>(writers, files)));
    // Writers side by side each see only the entries they write where the archive is laid out
    // plainly; otherwise each sees the whole of it, and fewer fit in the memory.
    QList<qint64> localHeaders = std::move(m_localHeaders);
    std::optional<CentralDirectory> directory = std::move(m_directory);
    m_directory.reset();
    const bool ownReaders = !m_run.records.isEmpty();
    if (writers <= 1 || ownReaders)
        directory.reset();
    else if (!directory)
        directory = directoryOfThePlan(&localHeaders);
    m_dataStarts = {};
    if (!directory && !ownReaders && m_requestedWriters <= 0)
        writers = std::min(writers, automaticWriters(packed, files, true));
    const QList<qsizetype> starts = splitBySpan(m_plan, writers);
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        const qsizetype first = starts.at(i);
        const qsizetype end = starts.at(i + 1);
        std::optional<ArchiveView> view;
        if (directory) {
            const qint64 to = end < localHeaders.size() ? localHeaders.at(end) : std::numeric_limits<qint64>::max();
            view = ArchiveView::ofEntries(*directory, localHeaders.at(first), to);
        }
        m_writers.push_back(std::make_unique<EntryWriter>(m_archivePath, m_run, first, end, std::move(view)));
    }
    m_state = State::Writing;
    return Step::More;
}

// The archive's central directory, where it lists the entries of the plan and only those, in
// the plan's order: the reader gives the entries by the offsets of their local headers, and
// each entry's data, where the header pass found it, lies between its own local header and the
// next one. `localHeaders`: those offsets, in the plan's order.
std::optional<CentralDirectory> ExtractionJob::directoryOfThePlan(QList<qint64>* localHeaders) const
{
    QFile file(m_archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<CentralDirectory> directory = readCentralDirectory(file);
    if (!directory || directory->records.size() != m_plan.size() || m_dataStarts.size() != m_plan.size())
        return std::nullopt;
    QList<qint64> offsets;
    offsets.reserve(directory->records.size());
    for (const CentralRecord& record : std::as_const(directory->records))
        offsets.append(record.localHeader);
    std::sort(offsets.begin(), offsets.end());
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        const qint64 next = i + 1 < offsets.size() ? offsets.at(i + 1) : directory->offset;
        if (offsets.at(i) >= m_dataStarts.at(i) || m_dataStarts.at(i) > next)
            return std::nullopt;
    }
    *localHeaders = offsets;
    return directory;
}

ExtractionJob::Step ExtractionJob::write()
{
    if (m_writers.size() > 1)
        return writeSideBySide();
    switch (m_writers.front()->step()) {
    case EntryWriter::Step::More:
        return Step::More;
    case EntryWriter::Step::Done:
    case EntryWriter::Step::Stopped:
        break;
    }
    return endWriting();
}

// The calling thread writes the first share, a thread of its own each of the others.
ExtractionJob::Step ExtractionJob::writeSideBySide()
{
#ifdef Q_OS_UNIX
    // libarchive's writer reads the process's file mode mask for every file by setting it to 0
    // and back; two writers doing so at once can leave it at 0. The files get their rights
    // whatever the mask, but everything the program creates later would not.
    const mode_t mask = ::umask(0);
    ::umask(mask);
#endif
    auto run = [](EntryWriter* writer) {
        while (writer->step() == EntryWriter::Step::More) {
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < m_writers.size(); ++i)
        threads.emplace_back(run, m_writers[i].get());
    run(m_writers.front().get());
    for (std::thread& thread : threads)
        thread.join();
#ifdef Q_OS_UNIX
    ::umask(mask);
#endif
    return endWriting();
}

ExtractionJob::Step ExtractionJob::endWriting()
{
    // Every file is closed before anything is taken back (Windows removes no open file).
    for (const auto& writer : m_writers)
        writer->close();
    if (const short code = m_run.errorCode())
        return fail(code, m_run.errorDetail());
    if (m_run.stopped) {
        m_state = State::Abandoned;
        return Step::Failed;
    }
    m_journal.commit();
    m_state = State::Done;
    return Step::Done;
}

bool ExtractionJob::refuse(short code, const QString& detail)
{
    fail(code, detail);
    return false;
}

ExtractionJob::Step ExtractionJob::fail(short code, const QString& detail)
{
    close();
    for (const auto& writer : m_writers)
        writer->close();
    m_journal.rollBack();
    m_error = code;
    m_errorDetail = detail;
    m_state = State::Failed;
    return Step::Failed;
}

void ExtractionJob::close()
{
    m_source.reset();
    m_folderWriter.reset();
}

}
