#include "transfer/diskextractor.h"

#include "platform/fileworkqueue.h"
#include "transfer/extractionjob.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace QArchive {

namespace {

// How long one slice of single-threaded work may hold the event loop.
constexpr qint64 SliceMilliseconds = 15;
// How often the worker's progress is looked at.
constexpr int ProgressMilliseconds = 100;

}

DiskExtractor::DiskExtractor(const QString& archivePath, const QString& outputFolder, QObject* parent,
                             bool singleThreaded)
    : QObject(parent)
    , m_archivePath(archivePath)
    , m_outputFolder(outputFolder)
    , m_singleThreaded(singleThreaded)
    , m_progressTimer(new QTimer(this))
{
    m_progressTimer->setInterval(ProgressMilliseconds);
    connect(m_progressTimer, &QTimer::timeout, this, &DiskExtractor::reportProgress);
}

DiskExtractor::~DiskExtractor()
{
    // The result the worker may already have posted goes with this object (QObject removes
    // pending events of a receiver it destroys); only the thread has to be waited for.
    if (m_worker.joinable()) {
        m_cancel = true;
        {
            // The worker drops the job itself once the run is over.
            const QMutexLocker lock(&m_jobMutex);
            if (m_job)
                m_job->cancel();
        }
        m_worker.join();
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

void DiskExtractor::setWriterCount(int count)
{
    m_writerCount = qMax(0, count);
}

void DiskExtractor::start()
{
    if (m_job || m_worker.joinable())
        return;
    m_renamed.clear();
    m_errorDetail.clear();
    m_reported = -1;
    m_job = std::make_unique<ExtractionJob>(m_archivePath, m_outputFolder, m_existingFiles,
                                            m_singleThreaded ? 1 : m_writerCount);
    if (m_singleThreaded) {
        QMetaObject::invokeMethod(this, [this] { runSlice(); }, Qt::QueuedConnection);
        return;
    }
    m_cancel = false;
    m_progressTimer->start();
    m_worker = std::thread([this] { runOnWorker(); });
}

void DiskExtractor::runOnWorker()
{
    while (m_job->step() == ExtractionJob::Step::More) {
        if (m_cancel)
            return;
    }
    if (m_cancel)
        return;
    // Here, not on the owner's thread: closing the archive and freeing the records of a map of
    // tens of thousands of files takes long enough to be felt in a window.
    finishJob();
    QMetaObject::invokeMethod(this, [this] { deliverResult(); }, Qt::QueuedConnection);
}

void DiskExtractor::finishJob()
{
    std::unique_ptr<ExtractionJob> job;
    {
        // The progress timer on the owner's thread may be looking at the job just now.
        const QMutexLocker lock(&m_jobMutex);
        job = std::move(m_job);
    }
    m_errorCode = job->errorCode();
    m_errorDetail = job->errorDetail();
    m_renamed = job->renamedEntries();
    m_totalBytes = job->totalBytes();
}

void DiskExtractor::runSlice()
{
    QElapsedTimer slice;
    slice.start();
    while (m_job->step() == ExtractionJob::Step::More) {
        if (slice.elapsed() >= SliceMilliseconds) {
            QMetaObject::invokeMethod(this, [this] { runSlice(); }, Qt::QueuedConnection);
            reportProgress();
            return;
        }
    }
    deliverResult();
}

void DiskExtractor::reportProgress()
{
    qint64 total = -1;
    qint64 written = -1;
    {
        const QMutexLocker lock(&m_jobMutex);
        if (!m_job)
            return;
        total = m_job->totalBytes();
        written = m_job->writtenBytes();
    }
    if (total < 0 || written <= m_reported)
        return;
    m_reported = written;
    emit progress(written, total);
}

void DiskExtractor::deliverResult()
{
    m_progressTimer->stop();
    if (m_worker.joinable())
        m_worker.join();
    // Dropping the job closes the archive before anyone hears of the result, so a receiver may
    // remove the file at once (Windows refuses to remove an open file).
    if (m_job)
        finishJob();
    const short code = m_errorCode;
    const qint64 total = m_totalBytes;
    // Nothing may touch a member after a signal whose receiver deleted this object. What the
    // receiver asks for (renamedEntries, errorDetail) is in place before it.
    if (code == 0) {
        if (m_reported < total || m_reported < 0) {
            const QPointer<DiskExtractor> alive(this);
            emit progress(total, total);
            if (!alive)
                return;
        }
        emit finished();
    } else {
        emit error(code);
    }
}

}
