#include "transfer/filedownload.h"

#include "platform/fileworkqueue.h"
#include "transfer/outputfilewriter.h"
#include "transfer/replytimeout.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Bytes taken from the reply per read. Each read tells the network thread that room was freed,
// so small reads cost throughput.
constexpr qint64 ChunkSize = 1024 * 1024;
// The most the reply buffers, and the most that waits for the file's writer, ahead of the disk;
// beyond them the network waits for the disk, which bounds the memory of a download of any
// size (unbounded, a fast link outruns the disk). The reply's buffer stays small: the network
// stack hands it blocks of up to that size, of every size, and freed on this thread, a heap
// keeps such blocks as holes; at 4 MiB a download onto a slow disk peaked at 79 MiB, where
// 256 KiB keeps it near the 8 MiB that wait for the writer.
constexpr qint64 ReadBufferSize = 256 * 1024;
constexpr qint64 WriteAheadLimit = 8 * 1024 * 1024;
// Estimates beyond a hundred days are no estimate; the cap keeps a duration text finite.
constexpr double LongestEstimate = 100.0 * 24 * 3600;
// A tick is "stalled" when it is silent after this many silent ones.
constexpr unsigned SilentTicksBeforeStalled = 6;

bool hasSuccessStatus(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;  // not HTTP, or no answer yet
    const int code = status.toInt();
    return code >= 200 && code < 300;
}

QString statusOf(const QNetworkReply* reply)
{
    return (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString() + QLatin1Char(' ')
            + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
        .trimmed();
}

}

FileDownload::FileDownload(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_freeSpaceQuery(&FileDownload::bytesAvailableAt)
{
    setObjectName(QStringLiteral("FileDownload"));
    qRegisterMetaType<DownloadProgress>();
}

FileDownload::~FileDownload()
{
    closeOutput();
    discardAll(m_sizeReplies);
    discardAll(m_liveReplies);
    discard(m_currentReply);
}

qint64 FileDownload::bytesAvailableAt(const QString& location)
{
    QFileInfo existing(location);
    while (!existing.exists() && !existing.isRoot()) {
        const QString parent = existing.absolutePath();
        if (parent == existing.absoluteFilePath())
            break;
        existing.setFile(parent);
    }
    return QStorageInfo(existing.absoluteFilePath()).bytesAvailable();
}

QNetworkReply* FileDownload::sendRequest(bool head)
{
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    return head ? m_network->head(request) : m_network->get(request);
}

// --- size request and space test -------------------------------------------------------------

void FileDownload::askSize()
{
    if (m_sizeFailureOnce) {
        discardAll(m_sizeReplies);
        m_sizeFailureReported = false;
    }
    m_expectedSize = 0;
    m_bodiesHeldToSize = true;
    QNetworkReply* reply = sendRequest(true);
    // A server that takes the request and never answers fails it like any other error, after
    // as long as a silent download is given.
    ReplyTimeout::set(reply, m_sizeRequestLimit >= 0 ? m_sizeRequestLimit : m_stallLimit);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onSizeReply(reply); });
    connect(reply, &QNetworkReply::errorOccurred, this, [this, reply] { onSizeError(reply); });
    m_sizeReplies.append(reply);
}

void FileDownload::onSizeReply(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return;  // onSizeError() deals with it
    m_sizeReplies.removeAll(reply);
    if (!hasSuccessStatus(reply)) {
        // An answer that is not the file (say a redirect that was not followed) is a failed request.
        const QString status = statusOf(reply);
        const QUrl address = reply->url();
        reply->deleteLater();
        sizeRequestFailed(Failure::SizeRequestRefused, status, QNetworkReply::UnknownContentError, address);
        return;
    }
    const quint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toULongLong();
    if (m_sizeFailureOnce)
        m_expectedSize += announced;  // the sizes of every request of the round add up
    else
        m_expectedSize = announced;
    reply->deleteLater();
    if (!m_sizeReplies.isEmpty())
        return;

    const qint64 available = m_freeSpaceQuery(m_freeSpaceLocation);
    // A failed reading is neither a full disk nor room; only a size of 0 needs no room at all.
    if (available < 0 && m_expectedSize > 0) {
        emit failed(Failure::FreeSpaceUnknown,
                    QStringLiteral("the free space at %1 cannot be read").arg(m_freeSpaceLocation),
                    QNetworkReply::NoError, QUrl());
        return;
    }
    const bool tooLittle = m_expectedSize > quint64(std::numeric_limits<qint64>::max()) / 3 ||
                           available < qint64(m_expectedSize * 3);
    if (tooLittle) {
        const QString detail = QStringLiteral("%1 bytes free at %2, %3 bytes needed")
                                   .arg(available)
                                   .arg(m_freeSpaceLocation)
                                   .arg(m_expectedSize > quint64(std::numeric_limits<qint64>::max()) / 3
                                            ? QStringLiteral("more than %1").arg(std::numeric_limits<qint64>::max())
                                            : QString::number(m_expectedSize * 3));
        report([=] { emit failed(Failure::NotEnoughSpace, detail, QNetworkReply::NoError, QUrl()); });
        return;
    }
    const quint64 size = m_expectedSize;
    report([=] { emit sizeKnown(size); });
}

void FileDownload::onSizeError(QNetworkReply* reply)
{
    m_sizeReplies.removeAll(reply);
    const QString words = reply->errorString();
    const QNetworkReply::NetworkError error = reply->error();
    const QUrl address = reply->url();
    // Its `finished` follows this signal and would find nothing to do.
    QObject::disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    sizeRequestFailed(Failure::SizeRequestFailed, words, error, address);
}

void FileDownload::sizeRequestFailed(Failure failure, const QString& detail, QNetworkReply::NetworkError error,
                                     const QUrl& address)
{
    if (m_sizeFailureOnce && m_sizeFailureReported)
        return;
    m_sizeFailureReported = true;
    report([=] { emit failed(failure, detail, error, address); });
}

// --- the download ----------------------------------------------------------------------------

void FileDownload::abort()
{
    stopTimers();
    ++m_reportRound;  // nothing of what was stopped is reported any more
    m_startAfterRemoval = false;
    // Whatever an earlier attempt left running must not write into the new file.
    discardAll(m_sizeReplies);
    discardAll(m_liveReplies);
    discard(m_currentReply);
    m_currentReply = nullptr;
    closeOutput();
}

void FileDownload::closeOutput()
{
    // Waits for the write under way, if any, so that the file is closed when this returns.
    m_writer.reset();
    m_waitingForRoom = false;
    ++m_attempt;
}

void FileDownload::start()
{
    abort();
    m_total = 0;
    m_received = 0;
    m_taken = 0;
    m_stallCount = 0;
    m_failureReported = false;
    m_startAfterRemoval = true;
    if (m_removingOutput)
        return;  // the attempt starts once the file is gone
    // Only an earlier download (a file, or a link in its place) is replaced. A folder of the
    // file's name is somebody's: it stays, and opening the file fails on it.
    const QFileInfo existing(m_outputPath);
    if (!existing.exists() || (existing.isDir() && !existing.isSymLink())) {
        openAndRequest();
        return;
    }
    // Removing a file of gigabytes takes the system a while; the window must not wait for it.
    // Queued with the program's other file work, it also ends before anything queued later
    // touches the file, even when this download is gone by then.
    m_removingOutput = true;
    platform::FileWorkQueue::instance()->remove(m_outputPath, this, [this](bool) { onOutputRemoved(); });
}

void FileDownload::onOutputRemoved()
{
    m_removingOutput = false;
    if (m_startAfterRemoval)
        openAndRequest();
}

void FileDownload::openAndRequest()
{
    m_startAfterRemoval = false;
    closeOutput();
    m_writer = std::make_unique<OutputFileWriter>(WriteAheadLimit, writerCallbacks());
    QString error;
    if (!m_writer->open(m_outputPath, &error)) {
        closeOutput();
        failAttempt(nullptr, Failure::OutputNotOpened, error);
        return;
    }

    QNetworkReply* reply = sendRequest(false);
    reply->setReadBufferSize(ReadBufferSize);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) { onDownloadProgress(reply, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onDownloadFinished(reply); });
    connect(reply, &QNetworkReply::errorOccurred, this, [this, reply] { onDownloadError(reply); });
    if (m_replyPolicy == ReplyPolicy::KeepLiveReplies)
        m_liveReplies.append(reply);
    m_currentReply = reply;
    // Until data comes the watch runs from the request: a server that never sends the body is
    // as stalled as one that stops sending it.
    m_stallTimer.start(m_stallLimit, this);
}

// The writer calls from its own thread; what it says reaches this thread only while the attempt
// it wrote for is the current one.
OutputFileWriter::Callbacks FileDownload::writerCallbacks()
{
    const unsigned attempt = m_attempt;
    auto onThisThread = [this, attempt](std::function<void()> handler) {
        QMetaObject::invokeMethod(
            this,
            [this, attempt, handler = std::move(handler)] {
                if (attempt == m_attempt)
                    handler();
            },
            Qt::QueuedConnection);
    };
    OutputFileWriter::Callbacks callbacks;
    callbacks.roomAgain = [this, onThisThread] { onThisThread([this] { onRoomForWrites(); }); };
    callbacks.failed = [this, onThisThread](const QString& error) { onThisThread([this, error] { onWriteFailed(error); }); };
    callbacks.finished = [this, onThisThread] { onThisThread([this] { onOutputWritten(); }); };
    return callbacks;
}

bool FileDownload::isOfThisAttempt(QNetworkReply* reply) const
{
    if (!reply)
        return false;
    return reply == m_currentReply || m_liveReplies.contains(reply);
}

qint64 FileDownload::announcedLength(QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 bytes = length.toLongLong(&ok);
    return length.isValid() && ok && bytes >= 0 ? bytes : -1;
}

bool FileDownload::sizeIsKnown() const
{
    // 0 is what a size request without a size leaves, and what some servers announce for
    // HEAD whatever the file: no size to hold the download to.
    return m_bodiesHeldToSize && m_expectedSize > 0 &&
           m_expectedSize <= quint64(std::numeric_limits<qint64>::max());
}

bool FileDownload::contradictsSizeRequest(QNetworkReply* reply) const
{
    const qint64 announced = announcedLength(reply);
    return announced >= 0 && sizeIsKnown() && quint64(announced) != m_expectedSize;
}

qint64 FileDownload::lengthOfTheFile(QNetworkReply* reply) const
{
    const qint64 announced = announcedLength(reply);
    if (announced >= 0)
        return announced;
    return sizeIsKnown() ? qint64(m_expectedSize) : -1;
}

bool FileDownload::writeAvailable(QNetworkReply* reply)
{
    // Only the body of the attempt's own reply is the file, and never more of it than the
    // length it was announced with: anything beyond is not the file, however it came.
    if (contradictsSizeRequest(reply))
        return false;
    const qint64 length = lengthOfTheFile(reply);
    while (m_writer && reply->bytesAvailable() > 0) {
        // The rest waits in the reply until the writer has room again.
        if (m_writer->isFull()) {
            m_waitingForRoom = true;
            break;
        }
        QByteArray chunk = m_writer->spareBuffer();
        chunk.resize(ChunkSize);
        const qint64 got = reply->read(chunk.data(), ChunkSize);
        if (got <= 0)
            break;
        chunk.resize(got);
        if (length >= 0 && chunk.size() > length - m_taken)
            return false;
        m_taken += chunk.size();
        m_writer->write(std::move(chunk));
    }
    return true;
}

void FileDownload::onRoomForWrites()
{
    m_waitingForRoom = false;
    if (!m_currentReply)
        return;
    if (m_currentReply->isFinished())
        onDownloadFinished(m_currentReply);
    else
        onReadyRead(m_currentReply);
}

void FileDownload::onWriteFailed(const QString& error)
{
    failAttempt(m_currentReply, Failure::WriteFailed, error);
}

void FileDownload::onOutputWritten()
{
    closeOutput();
    emit finished();
}

bool FileDownload::hasWholeBody(QNetworkReply* reply) const
{
    // The toolkit ends a body that a dropped connection cut short as if it were complete.
    const qint64 length = lengthOfTheFile(reply);
    return !contradictsSizeRequest(reply) && (length < 0 || m_taken == length);
}

void FileDownload::onReadyRead(QNetworkReply* reply)
{
    if (reply != m_currentReply)
        return;
    // The body of an error answer (404, 500) is a page about the error, not the file.
    if (!hasSuccessStatus(reply)) {
        failAttempt(reply, Failure::HttpStatus, statusOf(reply));
        return;
    }
    const qint64 takenBefore = m_taken;
    if (!writeAvailable(reply)) {
        failAttempt(reply, Failure::WrongLength, QStringLiteral("more than %1 bytes").arg(std::max(takenBefore, m_taken)));
        return;
    }
    // The toolkit spaces its progress reports out; what is taken is never behind, so a pause
    // right after a burst shows the burst.
    m_received = std::max(m_received, m_taken);
    if (!m_displayTimer.isActive()) {
        // Its first report may not come before the body ends, however long a pause in between:
        // the display and its stall watch start with the first data instead.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        m_total = announced.isValid() ? announced.toLongLong() : -1;
        startDisplay();
    }
    emit dataReceived(m_received, m_total);
}

void FileDownload::onDownloadProgress(QNetworkReply* reply, qint64 received, qint64 total)
{
    if (!isOfThisAttempt(reply) || !hasSuccessStatus(reply))
        return;
    m_received = std::max<qint64>(received, m_taken);
    m_total = total;
    startDisplay();
    emit dataReceived(m_received, m_total);
}

void FileDownload::startDisplay()
{
    if (m_displayTimer.isActive())
        return;
    m_displayTimer.start(m_displayInterval, this);
    m_previousReceived = 0;
    m_rate = 0;
    // Data has come: from now on the silent ticks start the watch.
    m_stallTimer.stop();
}

void FileDownload::onDownloadFinished(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return;  // onDownloadError() deals with it
    if (!isOfThisAttempt(reply))
        return;
    if (reply == m_currentReply) {
        if (!hasSuccessStatus(reply)) {
            failAttempt(reply, Failure::HttpStatus, statusOf(reply));
            return;
        }
        const bool lengthHolds = writeAvailable(reply);
        if (lengthHolds && m_waitingForRoom)
            return;  // the rest of the body follows when the writer has room
        if (!lengthHolds || !hasWholeBody(reply)) {
            failAttempt(reply, Failure::WrongLength, QStringLiteral("%1 bytes of %2").arg(m_taken).arg(lengthOfTheFile(reply)));
            return;
        }
        m_currentReply = nullptr;
        // A whole body of the announced size has come. When the driver finds it is not the file
        // after all and downloads again, the server may have replaced the file since: the
        // size of then no longer holds, each body is held to its own Content-Length.
        m_bodiesHeldToSize = false;
    }
    m_liveReplies.removeAll(reply);
    reply->deleteLater();
    if (m_replyPolicy == ReplyPolicy::KeepLiveReplies && !m_liveReplies.isEmpty())
        return;
    // Also the stall watch a silent last tick started: the next step must not fail later.
    stopTimers();
    // Finished once the writer has written everything and closed the file.
    if (m_writer)
        m_writer->finish();
    else
        report([this] { emit finished(); });
}

void FileDownload::onDownloadError(QNetworkReply* reply)
{
    if (!isOfThisAttempt(reply))
        return;
    if (!hasSuccessStatus(reply))
        failAttempt(reply, Failure::HttpStatus, statusOf(reply));
    else
        failAttempt(reply, Failure::NetworkError, reply->errorString());
}

void FileDownload::failAttempt(QNetworkReply* failed, Failure failure, const QString& detail)
{
    QPointer<QNetworkReply> reply(failed);
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QUrl address;
    if (reply) {
        error = reply->error();
        address = reply->url();
        // Ignored from now on: later data, progress or end of this reply reach nobody.
        m_liveReplies.removeAll(reply.data());
        if (reply == m_currentReply)
            m_currentReply = nullptr;
        detach(reply);
    }
    if (m_replyPolicy == ReplyPolicy::KeepLiveReplies && m_failureReported) {
        if (reply)
            reply->deleteLater();
        return;
    }
    m_failureReported = true;
    stopTimers();
    closeOutput();
    // Goes once the signal being handled is over, whatever the handler of the report does.
    if (reply)
        reply->deleteLater();
    report([=] { emit this->failed(failure, detail, error, address); });
}

void FileDownload::report(std::function<void()> emitSignal)
{
    // Never from inside a reply's signal: the driver's answer may run a popup, a nested event
    // loop in which that reply ends and is deleted while the toolkit still has a use for it
    // once its signal returns (readyRead is followed by downloadProgress), or destroy this
    // download. Reports of what abort() stopped are dropped.
    const unsigned round = m_reportRound;
    QMetaObject::invokeMethod(
        this,
        [this, round, emitSignal = std::move(emitSignal)] {
            if (round == m_reportRound)
                emitSignal();
        },
        Qt::QueuedConnection);
}

// --- display and stall watch -----------------------------------------------------------------

void FileDownload::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_displayTimer.timerId())
        displayTick();
    else if (event->timerId() == m_stallTimer.timerId())
        stallTimeout();
    else
        QObject::timerEvent(event);
}

void FileDownload::displayTick()
{
    const qint64 delta = m_received - m_previousReceived;
    if (m_rate == 0)
        m_rate = double(delta);
    m_rate = m_rate * 0.4 + double(delta) * 0.6;

    DownloadProgress shown;
    shown.received = m_received;
    shown.total = m_total;
    shown.bytesPerSecond = m_rate * 1000.0 / double(std::max(1, m_displayInterval));
    // A tick is stalled when it is silent after six silent ones; the first tick with data
    // brings the estimate back.
    shown.stalled = delta == 0 && m_stallCount >= SilentTicksBeforeStalled;
    if (m_total >= 0 && shown.bytesPerSecond > 0 && std::isfinite(shown.bytesPerSecond)) {
        const double remaining = double(std::max<qint64>(0, m_total - m_received));
        shown.secondsLeft = std::min(remaining / shown.bytesPerSecond, LongestEstimate);
    }
    m_previousReceived = m_received;

    if (delta == 0) {
        if (!m_stallTimer.isActive())
            m_stallTimer.start(m_stallLimit, this);
        if (m_stallCount < std::numeric_limits<unsigned>::max())
            ++m_stallCount;
    } else {
        m_stallTimer.stop();
        m_stallCount = 0;
    }
    emit progress(shown);
}

void FileDownload::stallTimeout()
{
    m_stallTimer.stop();
    if (!m_currentReply)
        return;
    failAttempt(m_currentReply, Failure::Stalled,
                QStringLiteral("no data for %1 ms after %2 bytes").arg(m_stallLimit).arg(m_taken));
}

void FileDownload::stopTimers()
{
    m_displayTimer.stop();
    m_stallTimer.stop();
}

// --- replies that are done with ----------------------------------------------------------------

void FileDownload::detach(QNetworkReply* reply)
{
    QObject::disconnect(reply, nullptr, this, nullptr);
    if (reply->isFinished())
        return;
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // A reply that is failing already, or brings a short error page, ends by itself; aborting
    // it as well makes the toolkit report its error twice.
    if (reply->error() == QNetworkReply::NoError && hasSuccessStatus(reply))
        reply->abort();
}

void FileDownload::discard(QNetworkReply* reply)
{
    if (!reply)
        return;
    const bool finished = reply->isFinished();
    detach(reply);
    if (finished)
        reply->deleteLater();
}

void FileDownload::discardAll(QList<QPointer<QNetworkReply>>& replies)
{
    const QList<QPointer<QNetworkReply>> discarded = std::exchange(replies, {});
    for (const QPointer<QNetworkReply>& reply : discarded)
        discard(reply);
}
