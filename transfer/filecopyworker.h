#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The part of QtFileCopier that runs on its worker thread: one file copy at a time, from the
// check of the source to the flush of the destination. The results are QtFileCopier::Error codes.
class FileCopyWorker : public QObject
{
    Q_OBJECT

public:
    // Data go over in blocks of this size.
    static constexpr qint64 BlockSize = 8192;

    struct Job {
        int id = 0;
        QString source;
        QString destination;
        bool overwrite = false; // an existing destination may be replaced
        bool force = false;     // a destination that will not open is deleted and opened anew
    };

    // Runs on the worker thread; emits progress while it copies and finished at the end.
    void copy(const Job& job);

    // Thread-safe. Every job with an id up to this one stops at its next stretch of blocks (or
    // does not start) and ends as cancelled.
    void cancelThrough(int id) { m_cancelThrough.store(id); }
    void setProgressInterval(int milliseconds) { m_progressInterval.store(milliseconds); }
    int progressInterval() const { return m_progressInterval.load(); }

signals:
    void progress(int id, qint64 bytes);
    void finished(int id, int result);

private:
    int copyFile(const Job& job);
    bool isCancelled(int id) const { return id <= m_cancelThrough.load(); }

    std::atomic<int> m_cancelThrough { 0 };
    std::atomic<int> m_progressInterval { 200 };
};
