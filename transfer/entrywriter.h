#pragma once

#include "transfer/archivesource.h"
#include "transfer/dostimes.h"
#include "transfer/extractionplan.h"
#include "transfer/localentry.h"
#include "transfer/outputjournal.h"

#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>

struct archive;
struct archive_entry;

namespace QArchive {

// What the writers of one extraction share: the plan, the journal, the count of bytes written
// and the first failure, which stops them all.
class WritingRun
{
public:
    WritingRun(const QString& root, const QList<PlannedEntry>& entries, OutputJournal& journal)
        : root(root)
        , entries(entries)
        , journal(journal)
    {
    }

    // Records the run's failure unless one came first, and stops every writer.
    void fail(short code, const QString& detail);
    // Stops every writer without a failure (the run was abandoned).
    void stop() { stopped = true; }
    short errorCode() const;
    QString errorDetail() const;

    const QString& root;  // the output folder with every link resolved
    const QList<PlannedEntry>& entries;
    // Where the plan came from the central directory and every entry is stored or deflated:
    // the entries' records, in the plan's order, and their times, converted once; the writers
    // then read the entries themselves (LocalEntryReader). Empty: the archive library reads.
    QList<RecordedEntry> records;
    DosTimes times;
    OutputJournal& journal;
    std::atomic<bool> stopped { false };
    std::atomic<qint64> written { 0 };

private:
    mutable std::mutex m_mutex;
    short m_error = 0;
    QString m_errorDetail;
};

// Writes the files of a run of neighbouring entries [first, end) of the plan with a reader and
// a writer of its own, so that several can work side by side on one archive. Folders are made
// and names chosen before (ExtractionJob); here an entry is only checked to be the one
// planned, written, and its size checked. The reader is ours where the run has the entries'
// records (it goes straight to each local header), else the archive library's, which sees the
// whole archive and skips the entries before `first`, or a view of the run's entries alone,
// which must then hold exactly those. Not thread-safe: one thread calls step().
class EntryWriter
{
public:
    enum class Step { More, Done, Stopped };

    EntryWriter(const QString& archivePath, WritingRun& run, qsizetype first, qsizetype end,
                std::optional<ArchiveView> entriesView = std::nullopt);
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // Does one bounded piece of work: opening, one entry header or one data block. Stopped once
    // this or another writer failed or the run was abandoned; the failure is the run's.
    Step step();
    // Releases the archive and the files being written (before the run is taken back).
    void close();

private:
    enum class State { Closed, Skipping, BetweenEntries, InFile, Done, Stopped };

    Step open();
    Step skipEntry();
    Step nextEntry();
    Step nextRecordedEntry();
    Step startFile(const PlannedEntry& planned, std::optional<qint64> modified, qint64 declaredSize);
    Step copyBlock();
    Step finishFile();
    Step fail(short code, const QString& detail);
    Step failWrite(const QString& relativePath);
    QString absolute(const QString& relativePath) const { return m_run.root + QLatin1Char('/') + relativePath; }

    const QString m_archivePath;
    WritingRun& m_run;
    const qsizetype m_first;
    const qsizetype m_end;
    std::optional<ArchiveView> m_entriesView;  // handed to the reader when it opens
    const bool m_seesItsEntriesOnly;
    State m_state = State::Closed;
    std::unique_ptr<ArchiveSource> m_source;
    std::optional<DiskWriter> m_writer;  // while the reader is open
    // Our own reader, where the run has the records.
    std::unique_ptr<SequentialFileReader> m_file;
    std::unique_ptr<LocalEntryReader> m_local;
    qsizetype m_index = 0;  // of the entry the reader gives next

    // The file being written.
    QString m_fileRelativePath;
    qint64 m_declaredSize = -1;  // -1: the archive gives none
    qint64 m_written = 0;
};

}
