#pragma once

#include "transfer/diskextractor.h"
#include "transfer/entrypath.h"
#include "transfer/outputjournal.h"

#include <QList>
#include <QString>
#include <QStringList>

struct archive;
struct archive_entry;

namespace QArchive {

// One extraction of a ZIP archive into a folder, done in small steps so that a caller can run
// it on a thread of its own or interleave it with an event loop. Not thread-safe: one thread at
// a time calls step().
//
// The archive is read twice: first its entry headers only, so that an unsafe, unsupported or
// doubled entry fails the run before anything is written and free names can avoid the
// archive's own; then entry by entry with the data. A run that fails, or that is destroyed
// before its end, takes back what it wrote (OutputJournal).
class ExtractionJob
{
public:
    enum class Step { More, Done, Failed };

    ExtractionJob(const QString& archivePath, const QString& outputFolder, DiskExtractor::ExistingFiles existing);
    ~ExtractionJob();
    ExtractionJob(const ExtractionJob&) = delete;
    ExtractionJob& operator=(const ExtractionJob&) = delete;

    // Does one bounded piece of work: opening, one entry header or one data block.
    Step step();
    // A DiskExtractor::Error once step() returned Failed, with what went wrong.
    short errorCode() const { return m_error; }
    QString errorDetail() const { return m_errorDetail; }
    // Once step() returned Done: the entries written beside an existing file.
    const QList<DiskExtractor::RenamedEntry>& renamedEntries() const { return m_renamed; }

private:
    enum class State { Closed, Scanning, BetweenEntries, InFile, Done, Failed };

    // An entry as the checks common to both readings see it.
    struct EntryInfo
    {
        QString relativePath;  // empty for the output folder itself
        bool folder = false;
    };

    Step open();
    Step scanEntry();
    Step nextEntry();
    Step startFile(archive_entry* entry, const QString& relativePath);
    Step copyBlock();
    Step finishFile();
    Step fail(short code, const QString& detail);
    Step failWrite(const QString& relativePath);
    Step failRead(const QString& relativePath);
    short readEntry(archive_entry* entry, EntryInfo* info, QString* detail) const;
    bool openReader();
    bool createOutputFolder();
    Step makeFolders(const QString& relativePath);
    QString freeNameBeside(const QString& relativePath) const;
    QString asideName(const QString& absolutePath) const;
    QString absolute(const QString& relativePath) const { return m_root + QLatin1Char('/') + relativePath; }
    void close();

    const QString m_archivePath;
    const QString m_outputFolder;
    const DiskExtractor::ExistingFiles m_existing;
    QString m_root;  // the output folder with every link resolved
    State m_state = State::Closed;
    short m_error = 0;
    QString m_errorDetail;
    struct archive* m_reader = nullptr;
    struct archive* m_writer = nullptr;
    struct archive_entry* m_outEntry = nullptr;

    EntryPathClaims m_claims;
    QStringList m_scannedPaths;  // the first reading's entries, which the second must meet again
    qsizetype m_entryIndex = 0;
    OutputJournal m_journal;
    QList<DiskExtractor::RenamedEntry> m_renamed;

    // The file being written.
    QString m_fileRelativePath;  // where it is written
    qint64 m_declaredSize = -1;  // -1: the archive gives none
    qint64 m_written = 0;
};

}
