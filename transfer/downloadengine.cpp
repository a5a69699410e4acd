#include "transfer/downloadengine.h"

#include "app/popup.h"
#include "core/core.h"
#include "core/networkfailure.h"
#include "transfer/replytimeout.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QStorageInfo>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Bytes taken from the reply per read. Each read tells the network thread that room was freed,
// so small reads cost throughput.
constexpr qint64 ChunkSize = 1024 * 1024;
// The most the reply buffers ahead of the disk; beyond it the network waits for the disk, which
// bounds the memory of a download of any size (unbounded, a fast link outruns the disk).
constexpr qint64 ReadBufferSize = 4 * 1024 * 1024;
// Estimates beyond a hundred days are no estimate; the cap keeps the duration text finite.
constexpr double LongestEstimate = 100.0 * 24 * 3600;
// "stalled" replaces the estimate from the silent tick after this many silent ones.
constexpr unsigned SilentTicksBeforeStalled = 6;

bool hasSuccessStatus(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;  // not HTTP, or no answer yet
    const int code = status.toInt();
    return code >= 200 && code < 300;
}

}

DownloadEngine::DownloadEngine(QWidget* page)
    : QObject(page)
    , m_page(page)
    , m_freeSpaceQuery(&DownloadEngine::bytesAvailableAt)
{
    setObjectName(QStringLiteral("DownloadEngine"));
    m_onFileSizeReply = pageSlot("onFileSizeReply()");
    m_onReplyError = pageSlot("onReplyError()");
    m_onReadyRead = pageSlot("onNetworkReadyRead()");
    m_onProgress = pageSlot("onNetworkDownloadProgress(qlonglong,qlonglong)");
    m_onFinished = pageSlot("onNetworkDownloadFinished()");
    m_onError = pageSlot("onNetworkDownloadError()");
    pageSlot("AskFileSize()");
    pageSlot("Download()");
}

DownloadEngine::~DownloadEngine()
{
    discardAll(m_sizeReplies);
    discardAll(m_liveReplies);
    discard(m_currentReply);
}

QMetaMethod DownloadEngine::pageSlot(const char* signature) const
{
    const QMetaObject* meta = m_page->metaObject();
    const int index = meta->indexOfSlot(signature);
    if (index < 0)
        qFatal("DownloadEngine: %s has no slot %s", meta->className(), signature);
    return meta->method(index);
}

void DownloadEngine::setForm(QLabel* info, QProgressBar* bar, QLabel* downloaded, QLabel* time,
                             const QString& downloadingText)
{
    m_infoLabel = info;
    m_progressBar = bar;
    m_downloadedLabel = downloaded;
    m_timeLabel = time;
    m_downloadingText = downloadingText;
    // The info label says what is happening; the bar says how far it has come.
    if (bar)
        bar->setAccessibleName(tr("Progress"));
}

qint64 DownloadEngine::bytesAvailableAt(const QString& location)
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

QString DownloadEngine::megabytes(qint64 bytes)
{
    // Worked out in single precision and shown with two decimals whatever the size.
    const float mib = float(bytes) * (1.0f / 1024) * (1.0f / 1024);
    // French writes a decimal comma; English a decimal point. Neither groups the thousands.
    if (QLocale().language() == QLocale::French) {
        QLocale french(QLocale::French);
        french.setNumberOptions(QLocale::OmitGroupSeparator);
        return french.toString(double(mib), 'f', 2);
    }
    return QString::number(mib, 'f', 2);
}

QString DownloadEngine::downloadedText(qint64 received, qint64 total)
{
    if (total < 0)
        return tr("%1 MB").arg(megabytes(received));
    return tr("%1 / %2 MB,").arg(megabytes(received), megabytes(total));
}

QString DownloadEngine::estimateText(qint64 received, qint64 total, double rate, bool stalled)
{
    if (stalled)
        return tr("stalled");
    if (total < 0)
        return QString();  // nothing to estimate against; the amount received says it all
    if (!(rate > 0) || !std::isfinite(rate))
        return tr("estimated time: %1").arg(tr("calculating\u2026"));
    const double remaining = double(std::max<qint64>(0, total - received));
    const double seconds = std::min(remaining / rate, LongestEstimate);
    return tr("estimated time: %1").arg(Core::formatDuration(seconds));
}

QNetworkReply* DownloadEngine::sendRequest(bool head)
{
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    QNetworkAccessManager* manager = Core::instance()->networkManager();
    return head ? manager->head(request) : manager->get(request);
}

void DownloadEngine::invokeOnPage(const char* slot)
{
    // The page's own slot, so that whatever the page adds to the step runs again too.
    QMetaObject::invokeMethod(m_page, slot, Qt::AutoConnection);
}

// --- size request and space test -------------------------------------------------------------

void DownloadEngine::askFileSize()
{
    if (m_sizeFailureOnce) {
        discardAll(m_sizeReplies);
        m_sizeFailureShown = false;
    }
    m_expectedSize = 0;
    m_bodiesHeldToSize = true;
    QNetworkReply* reply = sendRequest(true);
    // A server that takes the request and never answers fails it like any other error, after
    // as long as a silent download is given.
    ReplyTimeout::set(reply, m_stallLimit);
    connect(reply, QMetaMethod::fromSignal(&QNetworkReply::finished), m_page, m_onFileSizeReply);
    connect(reply, QMetaMethod::fromSignal(&QNetworkReply::errorOccurred), m_page, m_onReplyError);
    m_sizeReplies.append(reply);
}

void DownloadEngine::onFileSizeReply(QObject* sender)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender);
    if (!reply)
        return;
    if (reply->error() != QNetworkReply::NoError)
        return;  // onReplyError() deals with it
    m_sizeReplies.removeAll(reply);
    if (!hasSuccessStatus(reply)) {
        // An answer that is not the file (say a redirect that was not followed) is a failed request.
        const QString status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString() +
                               QLatin1Char(' ') +
                               reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        reply->deleteLater();
        sizeRequestFailed(status.trimmed() + QStringLiteral("\n\n")
                          + NetworkFailure::advice(QNetworkReply::UnknownContentError));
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
    const bool tooLittle = m_expectedSize > quint64(std::numeric_limits<qint64>::max()) / 3 ||
                           available < qint64(m_expectedSize * 3);
    m_sizeFailuresInARow = 0;
    if (tooLittle) {
        QPointer<DownloadEngine> alive(this);
        // Asked again after every popup until the user has made room, or leaves.
        const bool again = Popup::showRepeatedError(m_spaceMessage, ++m_spaceFailuresInARow);
        if (alive && again)
            invokeOnPage("AskFileSize");
        return;
    }
    m_spaceFailuresInARow = 0;
    if (m_extraSpaceCheck && !m_extraSpaceCheck(m_expectedSize))
        return;
    invokeOnPage("Download");
}

void DownloadEngine::onReplyError(QObject* sender)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender);
    if (!reply)
        return;
    m_sizeReplies.removeAll(reply);
    const QString message = NetworkFailure::message(reply);
    // Its `finished` follows this signal and would find nothing to do.
    QObject::disconnect(reply, nullptr, m_page, nullptr);
    reply->deleteLater();
    sizeRequestFailed(message);
}

void DownloadEngine::sizeRequestFailed(const QString& message)
{
    if (m_sizeFailureOnce && m_sizeFailureShown)
        return;
    m_sizeFailureShown = true;
    m_sizeFailuresInARow = message == m_lastSizeFailure ? m_sizeFailuresInARow + 1 : 1;
    m_lastSizeFailure = message;
    QPointer<DownloadEngine> alive(this);
    // Asked again after every failure, paced by the user; the toolkit's words are shown as text.
    const bool again = Popup::showRepeatedError(message, m_sizeFailuresInARow, true);
    if (alive && again)
        invokeOnPage("AskFileSize");
}

// --- the download ----------------------------------------------------------------------------

void DownloadEngine::download()
{
    m_total = 0;
    m_received = 0;
    m_written = 0;
    m_writeFailed = false;
    m_stallCount = 0;
    m_failureShown = false;
    stopTimers();
    // Whatever an earlier attempt left running must not write into the new file.
    discardAll(m_sizeReplies);
    discardAll(m_liveReplies);
    discard(m_currentReply);
    m_currentReply = nullptr;

    if (m_downloadedLabel) {
        m_downloadedLabel->clear();
        m_downloadedLabel->show();
    }
    if (m_timeLabel) {
        m_timeLabel->clear();
        m_timeLabel->show();
    }
    if (m_infoLabel && !m_downloadingText.isEmpty())
        m_infoLabel->setText(m_downloadingText);
    if (m_progressBar && m_progressBar->maximum() > 0)
        m_progressBar->setValue(0);

    if (m_prepareOutput)
        m_prepareOutput();

    if (m_output.isOpen())
        m_output.close();
    m_output.setFileName(m_outputPath);
    if (QFile::exists(m_outputPath))
        QFile::remove(m_outputPath);
    // Unbuffered: every write reaches the system at once, so a full disk shows at the write
    // that hit it and nothing is left over for a later flush to lose.
    if (!m_output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        Core::instance()->preventSleep();  // balanced by the failure, as for any attempt
        failAttempt(nullptr);
        return;
    }

    QNetworkReply* reply = sendRequest(false);
    reply->setReadBufferSize(ReadBufferSize);
    connect(reply, QMetaMethod::fromSignal(&QNetworkReply::readyRead), m_page, m_onReadyRead);
    connect(reply, QMetaMethod::fromSignal(&QNetworkReply::downloadProgress), m_page, m_onProgress);
    connect(reply, QMetaMethod::fromSignal(&QNetworkReply::finished), m_page, m_onFinished);
    connect(reply, QMetaMethod::fromSignal(&QNetworkReply::errorOccurred), m_page, m_onError);
    if (m_replyPolicy == ReplyPolicy::KeepLiveReplies)
        m_liveReplies.append(reply);
    m_currentReply = reply;
    // Until data comes the watch runs from the request: a server that never sends the body is
    // as stalled as one that stops sending it.
    m_stallTimer.start(m_stallLimit, this);
    Core::instance()->preventSleep();
}

bool DownloadEngine::isOfThisAttempt(QNetworkReply* reply) const
{
    if (!reply)
        return false;
    return reply == m_currentReply || m_liveReplies.contains(reply);
}

qint64 DownloadEngine::announcedLength(QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 bytes = length.toLongLong(&ok);
    return length.isValid() && ok && bytes >= 0 ? bytes : -1;
}

bool DownloadEngine::sizeIsKnown() const
{
    // 0 is what a size request without a size leaves, and what some servers announce for
    // HEAD whatever the file: no size to hold the download to.
    return m_bodiesHeldToSize && m_expectedSize > 0 &&
           m_expectedSize <= quint64(std::numeric_limits<qint64>::max());
}

bool DownloadEngine::contradictsSizeRequest(QNetworkReply* reply) const
{
    const qint64 announced = announcedLength(reply);
    return announced >= 0 && sizeIsKnown() && quint64(announced) != m_expectedSize;
}

qint64 DownloadEngine::lengthOfTheFile(QNetworkReply* reply) const
{
    const qint64 announced = announcedLength(reply);
    if (announced >= 0)
        return announced;
    return sizeIsKnown() ? qint64(m_expectedSize) : -1;
}

bool DownloadEngine::writeAvailable(QNetworkReply* reply)
{
    // Only the body of the attempt's own reply is the file, and never more of it than the
    // length it was announced with: anything beyond is not the file, however it came.
    if (contradictsSizeRequest(reply))
        return false;
    const qint64 length = lengthOfTheFile(reply);
    if (m_chunk.size() != ChunkSize)
        m_chunk.resize(ChunkSize);
    while (reply->bytesAvailable() > 0) {
        const qint64 got = reply->read(m_chunk.data(), ChunkSize);
        if (got <= 0)
            break;
        if (length >= 0 && got > length - m_written)
            return false;
        if (m_output.write(m_chunk.constData(), got) != got) {
            m_writeFailed = true;
            return false;
        }
        m_written += got;
    }
    return true;
}

bool DownloadEngine::hasWholeBody(QNetworkReply* reply) const
{
    // The toolkit ends a body that a dropped connection cut short as if it were complete.
    const qint64 length = lengthOfTheFile(reply);
    return !contradictsSizeRequest(reply) && (length < 0 || m_written == length);
}

void DownloadEngine::onNetworkReadyRead(QObject* sender)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender);
    if (!reply || reply != m_currentReply)
        return;
    // The body of an error answer (404, 500) is a page about the error, not the file.
    if (!hasSuccessStatus(reply) || !writeAvailable(reply)) {
        failAttempt(reply);
        return;
    }
    // The toolkit spaces its progress reports out; what is on disk is never behind, so a pause
    // right after a burst shows the burst.
    m_received = std::max(m_received, m_written);
    if (!m_displayTimer.isActive()) {
        // Its first report may not come before the body ends, however long a pause in between:
        // the display and its stall watch start with the first data instead.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        m_total = announced.isValid() ? announced.toLongLong() : -1;
        startDisplay();
    }
    showPercentage();
}

void DownloadEngine::onNetworkDownloadProgress(QObject* sender, qint64 received, qint64 total)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender);
    if (!isOfThisAttempt(reply) || !hasSuccessStatus(reply))
        return;
    m_received = std::max<qint64>(received, m_written);
    m_total = total;
    startDisplay();
    showPercentage();
}

void DownloadEngine::startDisplay()
{
    // An unknown total (-1) keeps the bar busy; the display shows the amount alone.
    if (m_progressBar && m_progressBar->maximum() == 0 && m_total > 0)
        m_progressBar->setMaximum(100);
    if (m_displayTimer.isActive())
        return;
    m_displayTimer.start(m_displayInterval, this);
    m_previousReceived = 0;
    m_rate = 0;
    // Data has come: from now on the silent ticks start the watch.
    m_stallTimer.stop();
}

void DownloadEngine::showPercentage()
{
    if (!m_progressBar || m_total <= 0)
        return;
    const int percent = int(double(m_received) / double(m_total) * 100.0);
    if (percent >= m_progressBar->minimum() && percent <= m_progressBar->maximum())
        m_progressBar->setValue(percent);
}

void DownloadEngine::onNetworkDownloadFinished(QObject* sender)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender);
    if (!reply || reply->error() != QNetworkReply::NoError)
        return;  // onNetworkDownloadError() deals with it
    if (!isOfThisAttempt(reply))
        return;
    if (reply == m_currentReply) {
        if (!hasSuccessStatus(reply) || !writeAvailable(reply) || !hasWholeBody(reply)) {
            failAttempt(reply);
            return;
        }
        m_currentReply = nullptr;
        // A whole body of the announced size has come. When the page finds it is not the file
        // after all and downloads again, the server may have replaced the file since: the
        // size of then no longer holds, each body is held to its own Content-Length.
        m_bodiesHeldToSize = false;
    }
    m_liveReplies.removeAll(reply);
    reply->deleteLater();
    if (m_replyPolicy == ReplyPolicy::KeepLiveReplies && !m_liveReplies.isEmpty())
        return;
    m_output.close();
    // Also the stall watch a silent last tick started: the next step must not fail later.
    stopTimers();
    if (m_keepAwake == KeepAwake::UntilDownloadFinished)
        Core::instance()->allowSleep();
    if (m_finishedStep)
        m_finishedStep();
}

void DownloadEngine::onNetworkDownloadError(QObject* sender)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender);
    if (!isOfThisAttempt(reply))
        return;
    failAttempt(reply);
}

void DownloadEngine::failAttempt(QNetworkReply* failed)
{
    QPointer<QNetworkReply> reply(failed);
    if (reply) {
        // Ignored from now on: later data, progress or end of this reply reach nobody.
        m_liveReplies.removeAll(reply.data());
        if (reply == m_currentReply)
            m_currentReply = nullptr;
        detach(reply);
    }
    if (m_replyPolicy == ReplyPolicy::KeepLiveReplies && m_failureShown) {
        if (reply)
            reply->deleteLater();
        return;
    }
    m_failureShown = true;
    stopTimers();
    m_output.close();
    Core::instance()->allowSleep();

    QPointer<DownloadEngine> alive(this);
    // A download the disk could not take says so: trying again only helps once there is room.
    QString text = m_failureText;
    if (m_writeFailed) {
        const bool rich = Qt::mightBeRichText(text);
        text += (rich ? QStringLiteral("<br/><br/>") : QStringLiteral("\n\n"))
                + tr("The file could not be written: the disk may be full. Free some space, then try again.");
    }
    const bool again = Popup::ask(tr("Error"), text, tr("NO"), tr("YES"));
    if (reply)
        reply->deleteLater();
    if (!alive)
        return;
    if (again)
        invokeOnPage("Download");  // a fresh attempt from byte 0; there is no resume
    else
        Core::instance()->setCurrentPage(m_giveUpPage);
}

// --- display and stall watch -----------------------------------------------------------------

void DownloadEngine::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_displayTimer.timerId())
        displayTick();
    else if (event->timerId() == m_stallTimer.timerId())
        stallTimeout();
    else
        QObject::timerEvent(event);
}

void DownloadEngine::displayTick()
{
    const qint64 delta = m_received - m_previousReceived;
    if (m_rate == 0)
        m_rate = double(delta);
    m_rate = m_rate * 0.4 + double(delta) * 0.6;
    // A tick is "stalled" when it is silent after six silent ones; the first tick with data
    // shows the estimate again.
    const bool stalled = delta == 0 && m_stallCount >= SilentTicksBeforeStalled;

    if (m_downloadedLabel)
        m_downloadedLabel->setText(downloadedText(m_received, m_total));
    if (m_timeLabel)
        m_timeLabel->setText(estimateText(m_received, m_total, m_rate, stalled));
    if (m_progressBar) {
        const QString amount = downloadedText(m_received, m_total);
        const QString time = estimateText(m_received, m_total, m_rate, stalled);
        m_progressBar->setAccessibleDescription(time.isEmpty() ? amount : amount + QLatin1Char(' ') + time);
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
    emit displayUpdated();
}

void DownloadEngine::stallTimeout()
{
    m_stallTimer.stop();
    if (!m_currentReply)
        return;
    failAttempt(m_currentReply);
}

void DownloadEngine::stopTimers()
{
    m_displayTimer.stop();
    m_stallTimer.stop();
}

// --- replies that are done with ----------------------------------------------------------------

void DownloadEngine::detach(QNetworkReply* reply)
{
    QObject::disconnect(reply, nullptr, m_page, nullptr);
    if (reply->isFinished())
        return;
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // A reply that is failing already, or brings a short error page, ends by itself; aborting
    // it as well makes the toolkit report its error twice.
    if (reply->error() == QNetworkReply::NoError && hasSuccessStatus(reply))
        reply->abort();
}

void DownloadEngine::discard(QNetworkReply* reply)
{
    if (!reply)
        return;
    const bool finished = reply->isFinished();
    detach(reply);
    if (finished)
        reply->deleteLater();
}

void DownloadEngine::discardAll(QList<QPointer<QNetworkReply>>& replies)
{
    const QList<QPointer<QNetworkReply>> discarded = std::exchange(replies, {});
    for (const QPointer<QNetworkReply>& reply : discarded)
        discard(reply);
}
