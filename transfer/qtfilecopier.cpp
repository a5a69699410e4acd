#include "transfer/qtfilecopier.h"

#include "transfer/filecopyworker.h"

#include <QPointer>

#include <limits>

QtFileCopier::QtFileCopier(QObject* parent)
    : QObject(parent)
    , m_worker(new FileCopyWorker)
{
    m_thread.setObjectName(QStringLiteral("QtFileCopier"));
    m_worker->moveToThread(&m_thread);
    // Queued on purpose: the worker's signals come from its thread, and a copier that is
    // destroyed takes its undelivered ones with it.
    connect(m_worker, &FileCopyWorker::progress, this, &QtFileCopier::onWorkerProgress, Qt::QueuedConnection);
    connect(m_worker, &FileCopyWorker::finished, this, &QtFileCopier::onWorkerFinished, Qt::QueuedConnection);
    m_thread.start();
}

QtFileCopier::~QtFileCopier()
{
    m_worker->cancelThrough(std::numeric_limits<int>::max());
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

int QtFileCopier::copy(const QString& sourceFile, const QString& destinationFile, CopyFlags flags)
{
    Request request;
    request.id = ++m_lastId;
    request.source = sourceFile;
    request.destination = destinationFile;
    request.flags = flags;
    m_queue.enqueue(request);
    if (m_state == Idle)
        startNext();
    return request.id;
}

int QtFileCopier::progressInterval() const
{
    return m_worker->progressInterval();
}

void QtFileCopier::setProgressInterval(int milliseconds)
{
    m_worker->setProgressInterval(milliseconds);
}

void QtFileCopier::overwrite()
{
    if (m_waiting)
        resume(true);
}

void QtFileCopier::overwriteAll()
{
    m_overwriteAll = true;
    if (m_waiting)
        resume(true);
}

void QtFileCopier::retry()
{
    if (m_waiting)
        resume(m_current.overwrite);
}

void QtFileCopier::skip()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    endCopy(true, m_queue.isEmpty());
}

void QtFileCopier::cancelAll()
{
    m_queue.clear();
    if (m_running) {
        // The worker confirms with Cancelled, which ends the run.
        m_worker->cancelThrough(m_current.id);
    } else if (m_waiting) {
        m_waiting = false;
        endCopy(true, true);
    }
}

// The owner of a copier may delete it from any of its signals (a page that switches away from
// an error popup), so after each emit the copier makes sure it still exists.

void QtFileCopier::startNext()
{
    m_current = m_queue.dequeue();
    if (setState(Busy))
        dispatch();
}

void QtFileCopier::dispatch()
{
    FileCopyWorker::Job job;
    job.id = m_current.id;
    job.source = m_current.source;
    job.destination = m_current.destination;
    job.overwrite = m_current.overwrite || m_overwriteAll || m_current.flags.testFlag(NonInteractive);
    job.force = m_current.flags.testFlag(Force);
    m_running = true;
    FileCopyWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, job] { worker->copy(job); }, Qt::QueuedConnection);
}

void QtFileCopier::resume(bool overwrite)
{
    m_waiting = false;
    m_current.overwrite = overwrite;
    if (setState(Busy))
        dispatch();
}

bool QtFileCopier::setState(State state)
{
    if (m_state == state)
        return true;
    m_state = state;
    const QPointer<QtFileCopier> alive(this);
    emit stateChanged(state);
    return alive;
}

void QtFileCopier::onWorkerProgress(int id, qint64 bytes)
{
    if (m_running && id == m_current.id)
        emit dataTransferProgress(id, bytes);
}

void QtFileCopier::onWorkerFinished(int id, int result)
{
    if (!m_running || id != m_current.id)
        return;
    m_running = false;
    // Decided before any handler runs: what a handler queues while it deals with this copy
    // makes a run of its own, so that its own done() tells how it went.
    const bool runEnds = m_queue.isEmpty();
    const auto code = static_cast<Error>(result);
    const QPointer<QtFileCopier> alive(this);
    if (code == NoError) {
        endCopy(false, runEnds);
    } else if (code == Cancelled || m_current.flags.testFlag(NonInteractive)) {
        emit error(id, code, false);
        if (alive)
            endCopy(true, runEnds);
    } else {
        m_waiting = true;
        emit error(id, code, true);
        // A handler may have answered already.
        if (alive && m_waiting && m_current.id == id)
            setState(WaitingForDecision);
    }
}

void QtFileCopier::endCopy(bool failed, bool runEnds)
{
    m_runFailed = m_runFailed || failed;
    if (!runEnds && !m_queue.isEmpty()) {
        startNext();
        return;
    }
    const bool runFailed = m_runFailed;
    m_runFailed = false;
    m_overwriteAll = false;
    if (!setState(Idle))
        return;
    const QPointer<QtFileCopier> alive(this);
    emit done(runFailed);
    if (alive && m_state == Idle && !m_queue.isEmpty())
        startNext();
}
