/*
 * Runs blocking file jobs one after another on a single worker thread, in the order queued, and
 * posts their results back to the queue object's own thread. The removal and cancellable calls
 * wrap their work for run(), which hands it to enqueue(); serve() takes it from there. One mutex
 * guards the job list, the unfinished count and the stop flags that shutDown() sets.
 */
#include "platform/fileworkqueue.h"

#include "platform/removetree.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace platform {

namespace {

FileWorkQueue* theQueue = nullptr;

}

FileWorkQueue* FileWorkQueue::instance()
{
    if (!theQueue) {
        theQueue = new FileWorkQueue;
        // Called by the application object's destructor, after the event loop and the window
        // are gone: whatever their destructors queued is done before the process ends.
        qAddPostRoutine(&FileWorkQueue::shutDownInstance);
    }
    return theQueue;
}

void FileWorkQueue::shutDownInstance()
{
    if (theQueue)
        theQueue->shutDown();
}

// The thread enters serve() during construction, so the members serve() uses must be declared
// before m_thread.
FileWorkQueue::FileWorkQueue()
    : m_thread([this] { serve(); })
{
}

FileWorkQueue::~FileWorkQueue()
{
    shutDown();
}

void FileWorkQueue::remove(const QString& path, QObject* context, Done done)
{
    removeWith(&removeTree, path, context, std::move(done));
}

void FileWorkQueue::removeOrEmptyMountPoint(const QString& path, QObject* context, Done done)
{
    removeWith(&removeTreeOrEmptyMountPoint, path, context, std::move(done));
}

void FileWorkQueue::removeWith(bool (*removal)(const QString&, QString*), const QString& path, QObject* context,
                               Done done)
{
    run(
        [this, removal, path] {
            QString reason;
            if (removal(path, &reason))
                return true;
            qWarning("could not remove %s: %s", qPrintable(path), qPrintable(reason));
            // Posted before run() posts done, so removalFailed is emitted ahead of done(false).
            QMetaObject::invokeMethod(this, [this, path, reason] { emit removalFailed(path, reason); },
                                      Qt::QueuedConnection);
            return false;
        },
        context, std::move(done));
}

void FileWorkQueue::run(std::function<bool()> work, QObject* context, Done done)
{
    // A destroyed context and an absent one both leave guard null; this flag tells them apart, so
    // done is dropped only for the destroyed one.
    const bool withContext = context != nullptr;
    QPointer<QObject> guard(context);
    enqueue([this, work = std::move(work), withContext, guard, done = std::move(done)] {
        const bool succeeded = work();
        if (!done)
            return;
        // The context is looked at on its own thread, where it can only go between events.
        QMetaObject::invokeMethod(
            this,
            [withContext, guard, done, succeeded] {
                if (!withContext || guard)
                    done(succeeded);
            },
            Qt::QueuedConnection);
    });
}

void FileWorkQueue::runCancellable(std::function<bool(const StopRequested&)> work, QObject* context, Done done)
{
    // The work must poll this itself; the flag turns true only in shutDown().
    run([this, work = std::move(work)] { return work([this] { return m_cancelling.load(); }); }, context,
        std::move(done));
}

void FileWorkQueue::whenDone(QObject* context, std::function<void()> next)
{
    // When idle, next runs before this call returns; otherwise an empty job queues behind the
    // earlier ones.
    if (isIdle()) {
        next();
        return;
    }
    run([] { return true; }, context, [next = std::move(next)](bool) { next(); });
}

bool FileWorkQueue::isIdle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unfinished == 0;
}

// Must not be called from a job: the running job is still counted, so the wait would never end.
void FileWorkQueue::waitUntilDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_unfinished == 0; });
}

void FileWorkQueue::enqueue(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopped) {
            ++m_unfinished;
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    job();  // after the exit's wait there is no thread left to hand it to
}

void FileWorkQueue::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;  // stopping, and nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocked while the job runs, so that other threads, and the job itself, can enqueue
        // more.
        lock.unlock();
        job();
        // Frees what the job captured before it counts as finished, and outside the lock.
        job = nullptr;
        lock.lock();
        if (--m_unfinished == 0)
            m_idle.notify_all();
    }
}

void FileWorkQueue::shutDown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        m_stopping = true;
        m_cancelling = true;
        m_wake.notify_one();
    }
    // Joined without the lock, which serve() needs to finish the jobs left.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
}

} // namespace platform
