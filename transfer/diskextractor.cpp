#include "transfer/diskextractor.h"

#include "platform/fileworkqueue.h"
#include "transfer/extractionjob.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace QArchive {

namespace {

// How long one slice of single-threaded work may hold the event loop.
constexpr qint64 SliceMilliseconds = 15;

}

DiskExtractor::DiskExtractor(const QString& archivePath, const QString& outputFolder, QObject* parent,
                             bool singleThreaded)
    : QObject(parent)
    , m_archivePath(archivePath)
    , m_outputFolder(outputFolder)
    , m_singleThreaded(singleThreaded)
{
}

DiskExtractor::~DiskExtractor()
{
    // The result the worker may already have posted goes with this object (QObject removes
    // pending events of a receiver it destroys); only the thread has to be waited for.
    if (m_worker) {
        m_cancel = true;
        m_worker->wait();
    }
    // A run stopped before its end takes back what it wrote: up to a whole map's files, work for
    // the file-work thread, where it also comes before anything the owner queues after this.
    if (m_job) {
        std::shared_ptr<ExtractionJob> job(std::move(m_job));
        platform::FileWorkQueue::instance()->run([job]() mutable {
            job.reset();
            return true;
        });
    }
}

void DiskExtractor::setExistingFiles(ExistingFiles policy)
{
    m_existingFiles = policy;
}

void DiskExtractor::start()
{
    if (m_job || m_worker)
        return;
    m_renamed.clear();
    m_errorDetail.clear();
    m_job = std::make_unique<ExtractionJob>(m_archivePath, m_outputFolder, m_existingFiles);
    if (m_singleThreaded) {
        QMetaObject::invokeMethod(this, [this] { runSlice(); }, Qt::QueuedConnection);
        return;
    }
    m_cancel = false;
    m_worker.reset(QThread::create([this] { runOnWorker(); }));
    m_worker->start();
}

void DiskExtractor::runOnWorker()
{
    while (m_job->step() == ExtractionJob::Step::More) {
        if (m_cancel)
            return;
    }
    // Here, not on the owner's thread: closing the archive and freeing the records of a map of
    // tens of thousands of files takes long enough to be felt in a window.
    finishJob();
    QMetaObject::invokeMethod(this, [this] { deliverResult(); }, Qt::QueuedConnection);
}

void DiskExtractor::finishJob()
{
    m_errorCode = m_job->errorCode();
    m_errorDetail = m_job->errorDetail();
    m_renamed = m_job->renamedEntries();
    m_job.reset();
}

void DiskExtractor::runSlice()
{
    QElapsedTimer slice;
    slice.start();
    while (m_job->step() == ExtractionJob::Step::More) {
        if (slice.elapsed() >= SliceMilliseconds) {
            QMetaObject::invokeMethod(this, [this] { runSlice(); }, Qt::QueuedConnection);
            return;
        }
    }
    deliverResult();
}

void DiskExtractor::deliverResult()
{
    if (m_worker) {
        m_worker->wait();
        m_worker.reset();
    }
    // Dropping the job closes the archive before anyone hears of the result, so a receiver may
    // remove the file at once (Windows refuses to remove an open file).
    if (m_job)
        finishJob();
    const short code = m_errorCode;
    // Nothing may touch a member after the signal: its receiver may delete this object. What
    // the receiver asks for (renamedEntries, errorDetail) is in place before it.
    if (code == 0)
        emit finished();
    else
        emit error(code);
}

}
