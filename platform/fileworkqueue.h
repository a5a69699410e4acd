#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Long file work, tree removals above all, done on a thread of its own so that the thread that
// asks for it keeps answering. Work runs one piece at a time in the order it was queued, so a
// removal queued before a folder is filled again is over before the filling starts. What is
// queued is done even when whoever queued it is gone by then, and the program's exit waits for
// the queue to run empty: a normal quit leaves nothing half-removed. Only work queued as
// cancellable (what the next start finishes anyway) is stopped at the exit instead of waited for.
class FileWorkQueue : public QObject
{
    Q_OBJECT

public:
    // Whether the work succeeded; run on the thread of the queue (the thread that first asked
    // for it, the GUI thread) and only while the work's context object still exists.
    using Done = std::function<void(bool succeeded)>;

    // The program's queue, made on first use. Its thread ends when the application object goes,
    // after the last queued work.
    static FileWorkQueue* instance();

    // Removes `path` (a file or a folder with everything in it) with platform::removeTree. A
    // removal that leaves something behind is logged with its reason and signalled through
    // removalFailed(), and `done` gets false.
    void remove(const QString& path, QObject* context = nullptr, Done done = {});
    // The same with platform::removeTreeOrEmptyMountPoint: a folder that is a mount point
    // itself is emptied and stays.
    void removeOrEmptyMountPoint(const QString& path, QObject* context = nullptr, Done done = {});
    // Runs `work` in its turn; its answer goes to `done`.
    void run(std::function<bool()> work, QObject* context = nullptr, Done done = {});
    // True once the program is ending; asked by cancellable work between two of its steps.
    using StopRequested = std::function<bool()>;
    // Like run(), for work that may be left unfinished because the next start finishes it: the
    // exit does not wait for it. `work` asks `stopRequested` between its steps and returns early
    // once it answers true; such work still queued at the exit is run with it true from the start.
    void runCancellable(std::function<bool(const StopRequested& stopRequested)> work, QObject* context = nullptr,
                        Done done = {});
    // Calls `next` on the queue's thread once everything queued so far is done: at once when
    // nothing is queued, else from the event loop (and not at all when `context` is gone).
    void whenDone(QObject* context, std::function<void()> next);

    bool isIdle() const;
    // Blocks until everything queued so far is done.
    void waitUntilDone();

signals:
    void removalFailed(const QString& path, const QString& reason);

private:
    FileWorkQueue();
    ~FileWorkQueue() override;
    void enqueue(std::function<void()> job);
    void removeWith(bool (*removal)(const QString&, QString*), const QString& path, QObject* context, Done done);
    void serve();
    // Runs what is left, then ends the thread; later work runs at once on the caller's thread.
    void shutDown();
    static void shutDownInstance();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    int m_unfinished = 0;  // queued and running
    bool m_stopping = false;
    std::atomic<bool> m_cancelling { false };
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace platform
