#include "transfer/diskextractor.h"

#include "transfer/extractionjob.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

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
    if (m_worker) {
        m_cancel = true;
        m_job->cancel();
        m_worker->wait();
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
    if (m_job)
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
    m_worker.reset(QThread::create([this] { runOnWorker(); }));
    m_worker->start();
}

void DiskExtractor::runOnWorker()
{
    while (m_job->step() == ExtractionJob::Step::More) {
        if (m_cancel)
            return;
    }
    if (m_cancel)
        return;
    QMetaObject::invokeMethod(this, [this] { deliverResult(); }, Qt::QueuedConnection);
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
    if (!m_job)
        return;
    const qint64 total = m_job->totalBytes();
    const qint64 written = m_job->writtenBytes();
    if (total < 0 || written <= m_reported)
        return;
    m_reported = written;
    emit progress(written, total);
}

void DiskExtractor::deliverResult()
{
    m_progressTimer->stop();
    if (m_worker) {
        m_worker->wait();
        m_worker.reset();
    }
    // Dropping the job closes the archive before anyone hears of the result, so a receiver may
    // remove the file at once (Windows refuses to remove an open file).
    const short code = m_job->errorCode();
    const qint64 total = m_job->totalBytes();
    m_errorDetail = m_job->errorDetail();
    m_renamed = m_job->renamedEntries();
    m_job.reset();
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
