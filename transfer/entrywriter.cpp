#include "transfer/entrywriter.h"

#include "transfer/diskextractor.h"
#include "transfer/entryheader.h"

#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>

namespace QArchive {

namespace {

// Unpacked files get ordinary rights whatever the archive says.
constexpr int FilePermissions = 0644;

const QString ArchiveChanged = QStringLiteral("the archive changed while it was read");

}

void WritingRun::fail(short code, const QString& detail)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error == 0) {
            m_error = code;
            m_errorDetail = detail;
        }
    }
    stopped = true;
}

short WritingRun::errorCode() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

QString WritingRun::errorDetail() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorDetail;
}

EntryWriter::EntryWriter(const QString& archivePath, WritingRun& run, qsizetype first, qsizetype end,
                         std::optional<ArchiveView> entriesView)
    : m_archivePath(archivePath)
    , m_run(run)
    , m_first(first)
    , m_end(end)
    , m_entriesView(std::move(entriesView))
    , m_seesItsEntriesOnly(m_entriesView.has_value())
{
}

EntryWriter::~EntryWriter()
{
    close();
}

EntryWriter::Step EntryWriter::step()
{
    if (m_run.stopped && m_state != State::Done) {
        close();
        m_state = State::Stopped;
    }
    switch (m_state) {
    case State::Closed:
        return open();
    case State::Skipping:
        return skipEntry();
    case State::BetweenEntries:
        return nextEntry();
    case State::InFile:
        return copyBlock();
    case State::Done:
        return Step::Done;
    case State::Stopped:
        break;
    }
    return Step::Stopped;
}

EntryWriter::Step EntryWriter::open()
{
    const bool ownReader = !m_run.records.isEmpty();
    if (ownReader) {
        m_file = std::make_unique<SequentialFileReader>(m_archivePath);
        if (!m_file->open())
            return fail(DiskExtractor::ArchiveDamaged, m_file->errorString());
        m_local = std::make_unique<LocalEntryReader>(*m_file, m_run.times);
    } else {
        m_source = std::make_unique<ArchiveSource>(m_archivePath, std::move(m_entriesView));
        if (!m_source->open())
            return fail(DiskExtractor::ArchiveDamaged, readFailure(m_source->reader(), QString()));
    }
    m_entriesView.reset();
    // The checks are made before (cleanEntryPath, and the preparation found every folder a real
    // one, made by the run or there before). libarchive's own link check is not asked for: it
    // walks the path by changing the process's working folder, which writers side by side (and
    // any other thread) would see. A link put in the file's place after the preparation is
    // still refused, since the file is only ever created new (no overwriting) and creating
    // anew does not follow a link. The path handed to it is absolute by construction (the
    // resolved output folder plus a checked relative path), which is why its no-absolute-paths
    // flag cannot be set here.
    m_writer.emplace(ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (ownReader) {
        m_index = m_first;
        m_state = State::BetweenEntries;
        return Step::More;
    }
    if (m_seesItsEntriesOnly)
        m_index = m_first;
    m_state = m_index < m_first ? State::Skipping : State::BetweenEntries;
    if (m_state == State::BetweenEntries)
        m_source->setSkimming(false);
    return Step::More;
}

// The entries before this writer's share: only their headers are read, the data is skipped.
EntryWriter::Step EntryWriter::skipEntry()
{
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(m_source->reader(), &entry);
    if (read == ARCHIVE_EOF)
        return fail(DiskExtractor::ArchiveDamaged, ArchiveChanged);
    if (read != ARCHIVE_OK)
        return fail(DiskExtractor::ArchiveDamaged, readFailure(m_source->reader(), QString()));
    if (++m_index == m_first) {
        m_state = State::BetweenEntries;
        m_source->setSkimming(false);
    }
    return Step::More;
}

EntryWriter::Step EntryWriter::nextEntry()
{
    if (m_local)
        return nextRecordedEntry();
    // The writer of the last share also makes sure that the archive ends where the plan does,
    // and one that sees its entries only that they end with its share.
    const bool checksTheEnd = m_end == m_run.entries.size() || m_seesItsEntriesOnly;
    archive_entry* entry = nullptr;
    const int read = m_index < m_end || checksTheEnd ? archive_read_next_header(m_source->reader(), &entry) : ARCHIVE_EOF;
    if (m_index == m_end && read == ARCHIVE_EOF) {
        // Closing sets the files' times; it must succeed like every write before it.
        if (archive_write_close(m_writer->handle()) != ARCHIVE_OK)
            return failWrite(QString());
        close();
        m_state = State::Done;
        return Step::Done;
    }
    if (read == ARCHIVE_EOF || m_index >= m_end)
        return fail(DiskExtractor::ArchiveDamaged, ArchiveChanged);
    if (read != ARCHIVE_OK)
        return fail(DiskExtractor::ArchiveDamaged, readFailure(m_source->reader(), QString()));

    EntryHeader header;
    QString detail;
    if (const short refused = readEntryHeader(entry, &header, &detail))
        return fail(refused, detail);
    const PlannedEntry& planned = m_run.entries.at(m_index++);
    if (planned.relativePath != header.relativePath || planned.folder != header.folder)
        return fail(DiskExtractor::ArchiveDamaged, ArchiveChanged);
    if (planned.folder)
        return Step::More;  // made by the preparation
    return startFile(planned,
                     archive_entry_mtime_is_set(entry) ? std::optional<qint64>(archive_entry_mtime(entry)) : std::nullopt,
                     archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1);
}

EntryWriter::Step EntryWriter::nextRecordedEntry()
{
    if (m_index == m_end) {
        // Closing sets the files' times; it must succeed like every write before it.
        if (archive_write_close(m_writer->handle()) != ARCHIVE_OK)
            return failWrite(QString());
        close();
        m_state = State::Done;
        return Step::Done;
    }
    const PlannedEntry& planned = m_run.entries.at(m_index);
    const RecordedEntry& record = m_run.records.at(m_index);
    ++m_index;
    QString detail;
    if (const short refused = m_local->begin(record, planned.folder, &detail))
        return fail(refused, detail);
    if (planned.folder)
        return Step::More;  // made by the preparation
    return startFile(planned, m_local->modificationTime(), record.uncompressedSize);
}

EntryWriter::Step EntryWriter::startFile(const PlannedEntry& planned, std::optional<qint64> modified,
                                         qint64 declaredSize)
{
    if (!planned.asidePath.isEmpty()) {
        // Moved aside rather than overwritten, so that a failed run can put it back.
        const QString original = absolute(planned.relativePath);
        m_run.journal.movedAside(original, planned.asidePath);
        if (!QFile::rename(original, planned.asidePath))
            return fail(DiskExtractor::OutputUnwritable, QStringLiteral("%1 cannot be replaced").arg(planned.relativePath));
    }
    archive_entry* file = m_writer->describe(absolute(planned.writtenPath), AE_IFREG, FilePermissions);
    // Whole seconds: ZIP keeps no finer times.
    if (modified)
        archive_entry_set_mtime(file, time_t(*modified), 0);
    // No size for the writer: it would pad the file to it, and the size is the archive's word,
    // checked against the data as it comes (copyBlock, finishFile).
    m_declaredSize = declaredSize;
    m_written = 0;
    m_fileRelativePath = planned.writtenPath;
    m_run.journal.creatingFileBelow(planned.writtenPath);
    if (archive_write_header(m_writer->handle(), file) != ARCHIVE_OK)
        return failWrite(planned.writtenPath);
    m_state = State::InFile;
    return Step::More;
}

EntryWriter::Step EntryWriter::copyBlock()
{
    const void* data = nullptr;
    size_t size = 0;
    if (m_local) {
        const char* bytes = nullptr;
        QString detail;
        const qint64 read = m_local->next(&bytes, &detail);
        if (read < 0)
            return fail(DiskExtractor::ArchiveDamaged, detail);
        if (read == 0)
            return finishFile();
        data = bytes;
        size = size_t(read);
    } else {
        la_int64_t offset = 0;
        const int read = archive_read_data_block(m_source->reader(), &data, &size, &offset);
        if (read == ARCHIVE_EOF)
            return finishFile();
        // A warning here is a checksum or size mismatch: the data is damaged.
        if (read != ARCHIVE_OK)
            return fail(DiskExtractor::ArchiveDamaged, readFailure(m_source->reader(), m_fileRelativePath));
    }
    if (m_declaredSize >= 0 && qint64(size) > m_declaredSize - m_written)
        return fail(DiskExtractor::ArchiveDamaged,
                    QStringLiteral("%1: more data than the %2 bytes declared").arg(m_fileRelativePath).arg(m_declaredSize));
    // Written where the bytes so far end, whatever offset the reader names: exactly the data
    // delivered, no holes.
    if (archive_write_data_block(m_writer->handle(), data, size, m_written) != ARCHIVE_OK)
        return failWrite(m_fileRelativePath);
    m_written += qint64(size);
    m_run.written += qint64(size);
    return Step::More;
}

EntryWriter::Step EntryWriter::finishFile()
{
    // The reader compares only the low 32 bits of the declared and the delivered size.
    if (m_declaredSize >= 0 && m_written != m_declaredSize)
        return fail(DiskExtractor::ArchiveDamaged, QStringLiteral("%1: %2 bytes declared, %3 delivered")
                                                       .arg(m_fileRelativePath)
                                                       .arg(m_declaredSize)
                                                       .arg(m_written));
    if (archive_write_finish_entry(m_writer->handle()) != ARCHIVE_OK)
        return failWrite(m_fileRelativePath);
    const qint64 onDisk = QFileInfo(absolute(m_fileRelativePath)).size();
    if (onDisk != m_written)
        return fail(DiskExtractor::OutputUnwritable,
                    QStringLiteral("%1: %2 bytes written, %3 on disk").arg(m_fileRelativePath).arg(m_written).arg(onDisk));
    m_state = State::BetweenEntries;
    return Step::More;
}

EntryWriter::Step EntryWriter::failWrite(const QString& relativePath)
{
    QString detail;
    const short code = writeFailure(m_writer->handle(), relativePath, &detail);
    return fail(code, detail);
}

EntryWriter::Step EntryWriter::fail(short code, const QString& detail)
{
    close();
    m_run.fail(code, detail);
    m_state = State::Stopped;
    return Step::Stopped;
}

void EntryWriter::close()
{
    m_local.reset();
    m_file.reset();
    m_source.reset();
    m_writer.reset();
}

}
