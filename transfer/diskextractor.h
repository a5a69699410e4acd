#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

namespace QArchive {

class ExtractionJob;

// Unpacks a ZIP archive (stored or deflated entries, ZIP64, with or without data descriptors)
// below an output folder, keeping the archive's relative paths and folders.
//
// The archive is outside input: an entry whose path is absolute, climbs with "..", names a drive
// ("C:", "C:x"), climbs with backslashes, or would be written through a symbolic link (one in
// the output folder or one the archive itself brings) is refused and the run ends with error().
// Symbolic links, hard links and encrypted entries are never created: they end the run with
// error(UnsupportedEntry). Entries written before a refused one stay in the output folder;
// nothing is ever written outside it. Files of the same name are replaced.
//
// start() returns at once. The work then runs on a thread of the extractor's own, or, when
// singleThreaded is true, on the creating thread from its event loop in short slices, so that
// the window keeps painting. Either way exactly one of finished() and error() follows each run,
// delivered on the creating thread after the archive file has been closed; a receiver may
// delete the extractor from its slot. Destroying the extractor mid-run stops the work, waits for
// the worker thread and emits nothing.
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
    };
    Q_ENUM(Error)

    DiskExtractor(const QString& archivePath, const QString& outputFolder, QObject* parent = nullptr,
                  bool singleThreaded = false);
    ~DiskExtractor() override;

public slots:
    // Begins a run; ignored while one is going on.
    void start();

signals:
    void finished();
    void error(short code);

private:
    void runOnWorker();
    void runSlice();
    void deliverResult();

    const QString m_archivePath;
    const QString m_outputFolder;
    const bool m_singleThreaded;
    std::unique_ptr<ExtractionJob> m_job;
    std::unique_ptr<QThread> m_worker;
    std::atomic<bool> m_cancel { false };
};

}
