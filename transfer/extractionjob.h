#pragma once

#include "transfer/archivesource.h"
#include "transfer/centraldirectory.h"
#include "transfer/diskextractor.h"
#include "transfer/entrypath.h"
#include "transfer/entrywriter.h"
#include "transfer/extractionplan.h"
#include "transfer/outputjournal.h"

#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

struct archive;
struct archive_entry;

namespace QArchive {

// One extraction of a ZIP archive into a folder, done in small steps so that a caller can run
// it on a thread of its own or interleave it with an event loop. Not thread-safe, except for
// cancel() and the byte counts: one thread at a time calls step().
//
// First the entries are checked, so that an unsafe, unsupported or doubled entry fails the run
// before anything is written: from the central directory alone where the archive is laid out
// plainly and the directory's records tell the entries as the reader gives them, else from the
// entry headers, read alone through the whole archive. Then, entry by entry in archive order, the preparation
// makes the folders and decides every name that depends on what is in the output folder (a
// free name beside an existing file, the hidden name of a file being replaced), so that the
// outcome is the same however many writers follow. Then the writers (EntryWriter), each with
// its own reader of the archive, write the files of their share of the entries; with more than
// one, they work side by side on threads of their own and that part is a single step, and in
// an archive laid out plainly each reader sees its share alone (ArchiveView). A run
// that fails, or that is destroyed before its end, takes back what it wrote (OutputJournal):
// one journal for all writers, and the first failure stops them all.
class ExtractionJob
{
public:
    enum class Step { More, Done, Failed };

    // `writers`: how many write at once; 0 chooses from the processors and the archive.
    ExtractionJob(const QString& archivePath, const QString& outputFolder, DiskExtractor::ExistingFiles existing,
                  int writers = 0);
    ~ExtractionJob();
    ExtractionJob(const ExtractionJob&) = delete;
    ExtractionJob& operator=(const ExtractionJob&) = delete;

    // Does one bounded piece of work: opening, one entry record or header, preparing one entry or one
    // data block (all of the writing when several writers share it).
    Step step();
    // From any thread: stops the writing soon; the run then ends Failed without an error code.
    void cancel();
    // A DiskExtractor::Error once step() returned Failed, with what went wrong.
    short errorCode() const { return m_error; }
    QString errorDetail() const { return m_errorDetail; }
    // Once step() returned Done: the entries written beside an existing file.
    const QList<DiskExtractor::RenamedEntry>& renamedEntries() const { return m_renamed; }
    // From any thread: the bytes the files will have (-1 until the headers have been read)
    // and those written so far.
    qint64 totalBytes() const { return m_total; }
    qint64 writtenBytes() const { return m_run.written; }
    // How many writers the run uses (known once the headers have been read).
    int writerCount() const { return int(m_writers.size()); }

    // The writers chosen for an archive of `packedBytes` in `files` files when none is asked
    // for; fewer where each of them must see the whole archive.
    static int automaticWriters(qint64 packedBytes, qsizetype files, bool eachSeesTheWholeArchive);

private:
    enum class State { Closed, Listing, Scanning, Preparing, Writing, Done, Failed, Abandoned };

    Step open();
    Step scanEntry();
    bool readDirectory();
    Step listRecord();
    void takeRecordsForTheWriters();
    Step finishScan();
    Step startPreparing();
    Step prepareEntry();
    Step startWriting();
    std::optional<CentralDirectory> directoryOfThePlan(QList<qint64>* localHeaders) const;
    Step write();
    Step writeSideBySide();
    Step endWriting();
    Step fail(short code, const QString& detail);
    bool refuse(short code, const QString& detail);  // fail() for the checks that answer yes or no
    bool createOutputFolder();
    bool makeFolders(const QString& relativePath);
    bool prepareFile(PlannedEntry* entry);
    QString freeNameBeside(const QString& relativePath) const;
    QString asideName(const QString& absolutePath) const;
    bool isTaken(const QString& relativePath) const;
    QString absolute(const QString& relativePath) const { return m_root + QLatin1Char('/') + relativePath; }
    void close();

    const QString m_archivePath;
    const QString m_outputFolder;
    const DiskExtractor::ExistingFiles m_existing;
    const int m_requestedWriters;
    QString m_root;  // the output folder with every link resolved
    State m_state = State::Closed;
    short m_error = 0;
    QString m_errorDetail;

    // Reading the headers.
    std::unique_ptr<ArchiveSource> m_source;
    EntryPathClaims m_claims;
    QList<PlannedEntry> m_plan;
    QList<qint64> m_dataStarts;  // where each entry's data begins in the archive
    // Where the plan comes from the central directory: that directory, and its entries' local
    // header offsets in the plan's order.
    std::optional<CentralDirectory> m_directory;
    QList<qint64> m_localHeaders;
    QList<qsizetype> m_directoryOrder;  // the records by their local headers, while they are listed

    // Preparing.
    qsizetype m_prepared = 0;
    std::optional<DiskWriter> m_folderWriter;  // makes the folders, one at a time
    QSet<QString> m_checkedFolders;  // relative folders known to be real folders of the run's output
    QSet<QString> m_madeFolders;  // relative folders the run made ("" for the output folder)
    QSet<QString> m_chosenNames;  // case-folded relative names taken for files beside or aside
    QList<DiskExtractor::RenamedEntry> m_renamed;

    // Writing.
    OutputJournal m_journal;
    WritingRun m_run;
    std::vector<std::unique_ptr<EntryWriter>> m_writers;
    std::atomic<qint64> m_total { -1 };
};

}
