#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

class QTimer;

namespace QArchive {

class ExtractionJob;

// Unpacks a ZIP archive (stored or deflated entries, ZIP64, with or without data descriptors)
// below an output folder, keeping the archive's relative paths and folders. Entry names are
// UTF-8 or, without the archive's UTF-8 flag and not valid UTF-8, code page 437 (see
// decodeEntryName).
//
// The archive is outside input: an entry whose path is absolute, climbs with "..", names a drive
// ("C:", "C:x"), climbs with backslashes, or would be written through a symbolic link (one in
// the output folder or one the archive itself brings) is refused and the run ends with error().
// Symbolic links, hard links and encrypted entries are never created: they end the run with
// error(UnsupportedEntry). Two entries that name one path, letter case aside, end it with
// error(DuplicateEntryPath). These are all found before anything is written (from the central
// directory where the archive is laid out plainly; a local header that then names or types its
// entry otherwise is found while writing, and the run is taken back). A file gets
// exactly the bytes its entry delivers; when their count is not the size the archive declares,
// the entry is damaged. Nothing is ever written outside the output folder, and a run that fails
// (or is destroyed before its end) leaves the folder as it found it: the files and folders it
// made are removed and a file it replaced comes back. An existing file of an entry's name is
// replaced, or kept with the entry written beside it (setExistingFiles).
//
// start() returns at once. The work then runs on threads of the extractor's own, several
// writing files side by side once the headers have been checked (each with its own reader of
// the archive and its share of the entries, the outcome the same as with one), or, when
// singleThreaded is true, on the creating thread from its event loop in short slices, so that
// the window keeps painting. Either way exactly one of finished() and error() follows each run,
// delivered on the creating thread after the archive file has been closed and every thread of
// the run has ended and been joined; a receiver may delete the extractor from its slot. Destroying the extractor mid-run stops the work, waits for
// its threads, takes back what the run wrote and emits nothing.
class DiskExtractor : public QObject
{
    Q_OBJECT

public:
    // The codes error() carries.
    enum Error : short {
        ArchiveNotFound = 1,  // no file at the archive path
        ArchiveUnreadable = 2,  // the file exists but cannot be opened or read (a folder, no rights)
        ArchiveDamaged = 3,  // not a ZIP archive, truncated, bad checksum or bad compressed data
        UnsafeEntryPath = 4,  // an entry would land outside the output folder or go through a link
        UnsupportedEntry = 5,  // a symbolic link, hard link or encrypted entry
        OutputUnwritable = 6,  // the output folder or a file in it cannot be created or written
        OutputFull = 7,  // no room left for the output (disk full, file too large, quota)
        DuplicateEntryPath = 8,  // two entries name one path (letter case aside, as on Windows)
    };
    Q_ENUM(Error)

    // What happens to an entry whose file is already in the output folder.
    enum class ExistingFiles {
        Replace,  // the entry's file takes its place
        WriteBeside,  // the entry is written beside it under a free name: "name (2).ext", ...
    };
    Q_ENUM(ExistingFiles)

    // An entry written beside a file that was there; both paths relative to the output folder,
    // with '/' between folders.
    struct RenamedEntry
    {
        QString entryPath;  // where the archive put it
        QString writtenPath;  // where it was written
    };

    DiskExtractor(const QString& archivePath, const QString& outputFolder, QObject* parent = nullptr,
                  bool singleThreaded = false);
    ~DiskExtractor() override;

    // Replace unless told otherwise; set before start().
    void setExistingFiles(ExistingFiles policy);
    // How many files are written at once: 0 (the default) chooses from the processors and the
    // archive (one for a small archive); ignored when single-threaded. Set before start().
    void setWriterCount(int count);
    // After finished(): the entries written beside an existing file, in archive order.
    QList<RenamedEntry> renamedEntries() const { return m_renamed; }
    // After error(): why, for diagnostics (the system's reason and the path it concerns, or
    // what was wrong with the archive); not meant for the user.
    QString errorDetail() const { return m_errorDetail; }

public slots:
    // Begins a run; ignored while one is going on.
    void start();

signals:
    // Bytes of files written so far of the total the archive declares, on the creating thread:
    // from the end of the header check on, now and then, never less than before; a run that
    // succeeds ends with written == total just before finished().
    void progress(qint64 written, qint64 total);
    void finished();
    void error(short code);

private:
    void runOnWorker();
    void runSlice();
    void reportProgress();
    void deliverResult();
    // Takes the job's result and drops the job, which closes the archive.
    void finishJob();

    const QString m_archivePath;
    const QString m_outputFolder;
    const bool m_singleThreaded;
    ExistingFiles m_existingFiles = ExistingFiles::Replace;
    int m_writerCount = 0;
    qint64 m_reported = -1;  // the written bytes progress() last told
    QTimer* m_progressTimer = nullptr;
    QList<RenamedEntry> m_renamed;
    QString m_errorDetail;
    short m_errorCode = 0;
    qint64 m_totalBytes = -1;
    // Guards m_job itself (not the job's work) between the worker that drops it and the owner's
    // progress timer that reads its counters.
    QMutex m_jobMutex;
    std::unique_ptr<ExtractionJob> m_job;
    // Joined, not merely waited for: a thread that has said it is done may still be on its way
    // out, holding what it was given; no one hears of the result before it is gone.
    std::thread m_worker;
    std::atomic<bool> m_cancel { false };
};

}
