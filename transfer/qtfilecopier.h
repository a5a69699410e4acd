#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QThread>

class FileCopyWorker;

// Copies files on a worker thread of its own. Copies queue up and run one after the other;
// every signal arrives on the thread that created the copier.
//
// Each copy opens the destination for writing, and thereby empties it, before the first byte
// goes over, copies in blocks of 8192 bytes, flushes the destination to its device, and gives
// it the source's permissions. When anything fails on the way the partly written destination
// is deleted, so a destination holds either the whole source or nothing.
//
// Destroying the copier during a copy cancels it, waits for the worker (at most one stretch of
// blocks with its write-back, or the flush under way) and removes the partly written
// destination; no signal follows.
class QtFileCopier : public QObject
{
    Q_OBJECT

public:
    enum State {
        Idle = 0,
        Busy = 1,
        WaitingForDecision = 2, // a copy waits for overwrite(), retry(), skip() or cancelAll()
    };
    Q_ENUM(State)

    enum Error {
        NoError = 0,
        SourceMissing = 1,
        DestinationExists = 2,
        SourceOpenFailed = 7,
        DestinationOpenFailed = 8,
        DestinationRemoveFailed = 9,
        SourceReadFailed = 11,
        DestinationWriteFailed = 12, // includes a destination that could not be flushed to its device
        Cancelled = 14,
    };
    Q_ENUM(Error)

    enum CopyFlag {
        NonInteractive = 1, // overwrite without asking; a failure ends the copy instead of waiting
        Force = 2,          // a destination that cannot be opened for writing is deleted and opened anew
    };
    Q_DECLARE_FLAGS(CopyFlags, CopyFlag)
    Q_FLAG(CopyFlags)

    explicit QtFileCopier(QObject* parent = nullptr);
    ~QtFileCopier() override;

    // Queues a copy and returns its id, which the signals carry.
    int copy(const QString& sourceFile, const QString& destinationFile, CopyFlags flags = {});

    State state() const { return m_state; }

    // How often dataTransferProgress reports during a copy; 200 ms unless changed.
    int progressInterval() const;
    void setProgressInterval(int milliseconds);

public slots:
    // Answers for a copy in WaitingForDecision. overwrite() goes on over an existing
    // destination (or tries a failed copy again); overwriteAll() does the same and overwrites
    // every further existing destination until the copier is idle again; it may be called
    // before the question comes. retry() tries the copy again as it was; skip() gives it up.
    void overwrite();
    void overwriteAll();
    void retry();
    void skip();
    // Ends the running copy (its partial destination is deleted) and drops the queued ones.
    void cancelAll();

signals:
    // Bytes of the copy written so far, every progressInterval() and once when it has ended well.
    void dataTransferProgress(int id, qint64 progress);
    void stateChanged(QtFileCopier::State state);
    // A copy failed. With stopped true the copier waits for a decision; otherwise the copy has ended.
    void error(int id, QtFileCopier::Error error, bool stopped);
    // The queue has run empty; error tells whether any copy of this run failed.
    void done(bool error);

private:
    struct Request {
        int id = 0;
        QString source;
        QString destination;
        CopyFlags flags;
        bool overwrite = false;
    };

    void startNext();
    void dispatch();
    void resume(bool overwrite);
    bool setState(State state); // false when a handler destroyed the copier
    void onWorkerProgress(int id, qint64 bytes);
    void onWorkerFinished(int id, int result);
    void endCopy(bool failed, bool runEnds);

    QThread m_thread;
    FileCopyWorker* m_worker = nullptr;
    QQueue<Request> m_queue;
    Request m_current;
    bool m_running = false;       // m_current is with the worker
    bool m_waiting = false;       // m_current waits for a decision
    bool m_overwriteAll = false;
    bool m_runFailed = false;
    int m_lastId = 0;
    State m_state = Idle;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtFileCopier::CopyFlags)
