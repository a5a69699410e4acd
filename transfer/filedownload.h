#pragma once

#include "transfer/outputfilewriter.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// How far a download has come, once per display tick.
struct DownloadProgress
{
    qint64 received = 0;        // bytes of this attempt so far
    qint64 total = -1;          // as the download announced it; -1 when unknown
    double bytesPerSecond = 0;  // smoothed over the last ticks
    double secondsLeft = -1;    // -1 while there is no total or no rate yet
    bool stalled = false;       // silent for longer than a few ticks
};

// The download of one large file into an output file, without any user interface: ask the
// size (HEAD), refuse to start without three times that much free space, stream the body
// straight into the file, measure the rate once per display tick, fail a download that stops
// moving, and hold the body to its length. The file is written on a thread of its own
// (OutputFileWriter), so that a disk that holds a write up never holds up the thread that
// drives the download; finished() comes once the file is whole and closed. Nothing is retried
// here: whoever drives it decides, and calls askSize() or start() again. A new attempt always
// starts from the first byte.
//
// Every outcome (sizeKnown(), failed(), finished()) is reported from a call of its own on the
// event loop, never from inside a reply's signal, so that its handler may run a popup, start
// again or destroy the download: it touches nothing of itself after emitting.
class FileDownload : public QObject
{
    Q_OBJECT

public:
    // Which replies of an attempt count. KeepLiveReplies: every reply of the attempt is tracked,
    // replies left from an earlier attempt are aborted when a new one starts, the end waits
    // until none is left, and one attempt reports at most one failure.
    // CurrentReplyOnly: the end follows the end of the current reply.
    enum class ReplyPolicy { KeepLiveReplies, CurrentReplyOnly };

    enum class Failure {
        SizeRequestFailed,  // the size request failed (an error status too): the toolkit's words
        SizeRequestRefused, // answered with a status that is neither 2xx nor an error (a
                            // redirect not followed): the detail is the status
        NotEnoughSpace,     // the free space is less than three times the size
        FreeSpaceUnknown,   // the volume does not tell its free space (gone, or unreadable)
        OutputNotOpened,    // the output file could not be created
        WriteFailed,        // the disk refused a write: it may be full
        HttpStatus,         // the download was answered with another status than 2xx
        WrongLength,        // the body is not as long as the file
        Stalled,            // no data for the stall limit
        NetworkError,       // the connection failed
    };
    Q_ENUM(Failure)

    using FreeSpaceQuery = std::function<qint64(const QString& location)>;

    explicit FileDownload(QNetworkAccessManager* network, QObject* parent = nullptr);
    // Aborts what still runs; a reply that outlives the download reaches nobody. Waits for the
    // write under way, if any.
    ~FileDownload() override;

    void setUrl(const QUrl& url) { m_url = url; }
    QUrl url() const { return m_url; }
    void setOutputFile(const QString& path) { m_outputPath = path; }
    QString outputFile() const { return m_outputPath; }
    // The space test looks at the volume holding this location (or its nearest existing
    // parent folder, for a location that does not exist yet).
    void setFreeSpaceLocation(const QString& location) { m_freeSpaceLocation = location; }
    void setReplyPolicy(ReplyPolicy policy) { m_replyPolicy = policy; }
    // Set: askSize() aborts size requests still pending, and a round of size requests reports
    // at most one failure.
    void setOneSizeFailurePerRound(bool once) { m_sizeFailureOnce = once; }

    // Defaults, replaceable by a test.
    void setDisplayInterval(int milliseconds) { m_displayInterval = milliseconds; }
    // How long a download may go without data, and a size request without its answer.
    void setStallLimit(int milliseconds) { m_stallLimit = milliseconds; }
    // How long a size request may wait for its answer; negative (the default): the stall limit.
    void setSizeRequestLimit(int milliseconds) { m_sizeRequestLimit = milliseconds; }
    void setFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpaceQuery = std::move(query); }
    // QStorageInfo::bytesAvailable of the volume holding `location` or its nearest existing parent.
    static qint64 bytesAvailableAt(const QString& location);

    // Sends the size request; ends in sizeKnown() or failed().
    void askSize();
    // Starts an attempt from the first byte: stops what runs, removes the previous output file
    // (on the file-work thread: a file of gigabytes takes long to go; a folder of its name is
    // never removed, and the attempt fails on it), then opens the file anew and sends the
    // request. Ends in finished() or failed().
    void start();
    // Stops the attempt and the size requests; nothing more is reported of them.
    void abort();

    quint64 expectedSize() const { return m_expectedSize; }
    // Bytes of this attempt received so far (never less than those taken for the file) and
    // the total announced by the download (-1 when unknown).
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }
    // Display ticks in a row without data.
    unsigned stallCount() const { return m_stallCount; }
    // The output file of a previous attempt is being removed; the request follows.
    bool isRemovingOutput() const { return m_removingOutput; }

signals:
    // The size request(s) answered and the space test passed: the download may start.
    void sizeKnown(quint64 size);
    // `detail`: the toolkit's words for a failed request, the status of a refused one, the
    // figures of a failed space test, the file's error. `networkError` and `address` are those
    // of the failed reply, where there is one (the address the toolkit's words may contain).
    void failed(FileDownload::Failure failure, const QString& detail, QNetworkReply::NetworkError networkError,
                const QUrl& address);
    // With every piece of data and every progress report of the toolkit.
    void dataReceived(qint64 received, qint64 total);
    // Once per display tick, from the first data of an attempt on.
    void progress(const DownloadProgress& progress);
    // The whole body is in the output file, which is closed.
    void finished();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QNetworkReply* sendRequest(bool head);
    void onSizeReply(QNetworkReply* reply);
    void onSizeError(QNetworkReply* reply);
    void sizeRequestFailed(Failure failure, const QString& detail, QNetworkReply::NetworkError error, const QUrl& address);
    void onOutputRemoved();
    void openAndRequest();
    bool isOfThisAttempt(QNetworkReply* reply) const;
    // The reply's Content-Length; -1 when it announces none.
    static qint64 announcedLength(QNetworkReply* reply);
    // The size request announced a size other than 0, and no whole body has come since.
    bool sizeIsKnown() const;
    // The reply announces a length other than the size request's: its body is not the file.
    bool contradictsSizeRequest(QNetworkReply* reply) const;
    // How long the body of `reply` must be to be the file: its Content-Length, else the size
    // the size request announced; -1 when neither is known.
    qint64 lengthOfTheFile(QNetworkReply* reply) const;
    // Hands what the reply has to the file's writer, until the writer is full (then
    // m_waitingForRoom); false when the body is not the file's length or goes beyond it.
    bool writeAvailable(QNetworkReply* reply);
    OutputFileWriter::Callbacks writerCallbacks();
    void onRoomForWrites();
    void onWriteFailed(const QString& error);
    void onOutputWritten();
    // Drops the writer (waiting for the write under way) and what it would still report.
    void closeOutput();
    // All of the body has come: as many bytes as the file's length, where one is known.
    bool hasWholeBody(QNetworkReply* reply) const;
    void onReadyRead(QNetworkReply* reply);
    void onDownloadProgress(QNetworkReply* reply, qint64 received, qint64 total);
    void onDownloadFinished(QNetworkReply* reply);
    void onDownloadError(QNetworkReply* reply);
    // Starts the display ticks with the first data of an attempt (or its first progress report).
    void startDisplay();
    void displayTick();
    void stallTimeout();
    void stopTimers();
    // Cuts every connection of `reply` to this download and aborts it when it still runs; it
    // is deleted when it finishes.
    void detach(QNetworkReply* reply);
    // As detach(), and a reply that already finished is deleted later.
    void discard(QNetworkReply* reply);
    void discardAll(QList<QPointer<QNetworkReply>>& replies);
    void failAttempt(QNetworkReply* reply, Failure failure, const QString& detail);
    // Emits through `emitSignal` once the event loop turns, unless abort() came in between.
    void report(std::function<void()> emitSignal);

    QNetworkAccessManager* m_network;
    QUrl m_url;
    QString m_outputPath;
    QString m_freeSpaceLocation;
    ReplyPolicy m_replyPolicy = ReplyPolicy::CurrentReplyOnly;
    bool m_sizeFailureOnce = false;
    int m_displayInterval = 1000;
    int m_stallLimit = 60000;
    int m_sizeRequestLimit = -1;
    FreeSpaceQuery m_freeSpaceQuery;

    std::unique_ptr<OutputFileWriter> m_writer;  // of the current attempt
    unsigned m_attempt = 0;  // counts writers, so that what an earlier one said is ignored
    bool m_waitingForRoom = false;  // data is left in the reply until the writer has room
    bool m_removingOutput = false;
    bool m_startAfterRemoval = false;
    quint64 m_expectedSize = 0;
    // A body must have the expected size (where one is known): from the size request until
    // a whole body has come.
    bool m_bodiesHeldToSize = true;
    QList<QPointer<QNetworkReply>> m_sizeReplies;
    QList<QPointer<QNetworkReply>> m_liveReplies;
    QPointer<QNetworkReply> m_currentReply;
    qint64 m_received = 0;
    qint64 m_taken = 0;  // bytes of this attempt's body handed to the writer
    qint64 m_total = 0;
    qint64 m_previousReceived = 0;
    double m_rate = 0;  // bytes per display tick
    QBasicTimer m_displayTimer;
    QBasicTimer m_stallTimer;
    unsigned m_stallCount = 0;
    bool m_failureReported = false;
    bool m_sizeFailureReported = false;
    unsigned m_reportRound = 0;  // counts abort()s, so that a report of before is dropped
};

Q_DECLARE_METATYPE(DownloadProgress)
