#pragma once

#include <QString>

struct archive;
struct archive_entry;

namespace QArchive {

// One extraction of a ZIP archive into a folder, done in small steps so that a caller can run
// it on a thread of its own or interleave it with an event loop. Not thread-safe: one thread at
// a time calls step().
class ExtractionJob
{
public:
    enum class Step { More, Done, Failed };

    ExtractionJob(const QString& archivePath, const QString& outputFolder);
    ~ExtractionJob();
    ExtractionJob(const ExtractionJob&) = delete;
    ExtractionJob& operator=(const ExtractionJob&) = delete;

    // Does one bounded piece of work: opening, one entry header or one data block.
    Step step();
    // A DiskExtractor::Error once step() returned Failed.
    short errorCode() const { return m_error; }

private:
    enum class State { Closed, BetweenEntries, InFile, Done, Failed };

    Step open();
    Step nextEntry();
    Step copyBlock();
    Step fail(short code);
    bool passesOnlyRealFolders(const QString& relativePath) const;
    void close();

    const QString m_archivePath;
    const QString m_outputFolder;
    QString m_root;  // the output folder with every link resolved
    State m_state = State::Closed;
    short m_error = 0;
    struct archive* m_reader = nullptr;
    struct archive* m_writer = nullptr;
    struct archive_entry* m_outEntry = nullptr;
};

}
