#pragma once

#include "core/pageid.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMetaMethod>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QLabel;
class QProgressBar;
class QWidget;

// The download of one large file that the download pages share: ask the size, refuse to start
// without three times that much free space, stream the body straight into the output file, show
// the amount received and the remaining time once per display tick, fail a download that stops
// moving, and offer to start again from the first byte after any failure. A body of another
// length than its Content-Length, or than the size request announced (until a whole body has
// come), is such a failure too: it never reaches the page's next step.
//
// The engine is a child of its page. Replies are connected to the page's private slots (found by
// name, so a page without one of them is a programming error reported at construction); the
// slots hand the call back here. Steps that start over are invoked on the page by name, so a
// page that adds to AskFileSize() or Download() keeps its additions on every repetition:
//
//     void AskFileSize() { engine->askFileSize(); }
//     void onFileSizeReply() { engine->onFileSizeReply(sender()); }
//     void onReplyError() { engine->onReplyError(sender()); }
//     void Download() { engine->download(); }
//     void onNetworkReadyRead() { engine->onNetworkReadyRead(sender()); }
//     void onNetworkDownloadProgress(qlonglong r, qlonglong t) { engine->onNetworkDownloadProgress(sender(), r, t); }
//     void onNetworkDownloadFinished() { engine->onNetworkDownloadFinished(sender()); }
//     void onNetworkDownloadError() { engine->onNetworkDownloadError(sender()); }
//
// Every call that may end in a page switch (a popup answered NO, a hook that moves on) does so as
// its very last action: the switch destroys the page and this engine before it returns.
class DownloadEngine : public QObject
{
    Q_OBJECT

public:
    // Which replies of an attempt count. KeepLiveReplies: every reply of the attempt is tracked,
    // replies left from an earlier attempt are aborted when a new one starts, the next step
    // waits until none is left, and one attempt shows at most one failure popup.
    // CurrentReplyOnly: the next step follows the end of the current reply.
    enum class ReplyPolicy { KeepLiveReplies, CurrentReplyOnly };

    // When the engine lets the system sleep again after the last byte: at once, or never (the
    // page calls Core::allowSleep() itself later). A failure always lets it sleep before its popup.
    enum class KeepAwake { UntilDownloadFinished, UntilPageAllowsSleep };

    using FreeSpaceQuery = std::function<qint64(const QString& location)>;

    // `page` becomes the parent and the context of every reply connection. It must have the
    // private slots listed above.
    explicit DownloadEngine(QWidget* page);
    // Aborts what still runs; a reply that outlives the page reaches nobody.
    ~DownloadEngine() override;

    // --- the page's values -------------------------------------------------------------------
    void setUrl(const QUrl& url) { m_url = url; }
    QUrl url() const { return m_url; }
    // The free-space test looks at the volume holding this location (or its nearest existing
    // parent folder, for a location that does not exist yet).
    void setFreeSpaceLocation(const QString& location) { m_freeSpaceLocation = location; }
    void setSpaceMessage(const QString& message) { m_spaceMessage = message; }
    void setOutputFile(const QString& path) { m_outputPath = path; }
    QString outputFile() const { return m_outputPath; }
    void setFailureText(const QString& text) { m_failureText = text; }
    void setGiveUpPage(PageId page) { m_giveUpPage = page; }
    void setReplyPolicy(ReplyPolicy policy) { m_replyPolicy = policy; }
    void setKeepAwake(KeepAwake keepAwake) { m_keepAwake = keepAwake; }
    // Set: a size request that fails while another failure of the same size request round is
    // already shown raises no second popup; askFileSize() aborts size requests still pending.
    void setSizeFailureShownOncePerAttempt(bool once) { m_sizeFailureOnce = once; }

    // The form elements the engine drives. `info` shows `downloadingText` again whenever a
    // download starts (a retry after a failed next step comes back to "Downloading...").
    // Pass an empty text to leave the info label alone.
    void setForm(QLabel* info, QProgressBar* bar, QLabel* downloaded, QLabel* time, const QString& downloadingText);

    // Runs in download() before the output file is opened, e.g. to clear a staging folder.
    void setPrepareOutput(std::function<void()> prepare) { m_prepareOutput = std::move(prepare); }
    // Runs after the space test passed, with the expected size; returns false when the page has
    // taken over (and may have switched pages), true to start the download.
    void setExtraSpaceCheck(std::function<bool(quint64 expectedSize)> check) { m_extraSpaceCheck = std::move(check); }
    // The page's next step after the last byte (checksum, unpacking...). Runs last.
    void setFinishedStep(std::function<void()> step) { m_finishedStep = std::move(step); }

    // --- what the defaults are, replaceable by a test ----------------------------------------
    void setDisplayInterval(int milliseconds) { m_displayInterval = milliseconds; }
    // How long a download may go without data, and a size request without its answer.
    void setStallLimit(int milliseconds) { m_stallLimit = milliseconds; }
    void setFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpaceQuery = std::move(query); }
    // QStorageInfo::bytesAvailable of the volume holding `location` or its nearest existing parent.
    static qint64 bytesAvailableAt(const QString& location);

    // --- state, for the page and for tests ---------------------------------------------------
    quint64 expectedSize() const { return m_expectedSize; }
    // Bytes of this attempt received so far (never less than those on disk) and the total
    // announced by the download (-1 when unknown).
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }
    unsigned stallCount() const { return m_stallCount; }
    QNetworkReply* currentReply() const { return m_currentReply; }

    // Texts of the display, as the engine writes them.
    static QString megabytes(qint64 bytes);
    static QString downloadedText(qint64 received, qint64 total);
    static QString estimateText(qint64 received, qint64 total, double rate, bool stalled);

    // --- the steps, called from the page's slots ---------------------------------------------
    void askFileSize();
    void onFileSizeReply(QObject* sender);
    void onReplyError(QObject* sender);
    void download();
    void onNetworkReadyRead(QObject* sender);
    void onNetworkDownloadProgress(QObject* sender, qint64 received, qint64 total);
    void onNetworkDownloadFinished(QObject* sender);
    void onNetworkDownloadError(QObject* sender);

signals:
    // After every display tick, once the labels show the new values.
    void displayUpdated();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QMetaMethod pageSlot(const char* signature) const;
    QNetworkReply* sendRequest(bool head);
    void sizeRequestFailed(const QString& message);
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
    // Appends what the reply has to the file; false when the disk refuses it, or when the body
    // is not the file's length or goes beyond it.
    bool writeAvailable(QNetworkReply* reply);
    // All of the body has come: as many bytes as the file's length, where one is known.
    bool hasWholeBody(QNetworkReply* reply) const;
    void showPercentage();
    // Starts the display ticks with the first data of an attempt (or its first progress report).
    void startDisplay();
    void displayTick();
    void stallTimeout();
    void stopTimers();
    // Cuts every connection of `reply` to the page and aborts it when it still runs; it is
    // deleted when it finishes.
    void detach(QNetworkReply* reply);
    // As detach(), and a reply that already finished is deleted later.
    void discard(QNetworkReply* reply);
    void discardAll(QList<QPointer<QNetworkReply>>& replies);
    void failAttempt(QNetworkReply* reply);
    void invokeOnPage(const char* slot);

    QWidget* m_page;
    QMetaMethod m_onFileSizeReply, m_onReplyError, m_onReadyRead, m_onProgress, m_onFinished, m_onError;

    QUrl m_url;
    QString m_freeSpaceLocation;
    QString m_spaceMessage;
    QString m_outputPath;
    QString m_failureText;
    QString m_downloadingText;
    PageId m_giveUpPage = PageId::ThankYouPage;
    ReplyPolicy m_replyPolicy = ReplyPolicy::CurrentReplyOnly;
    KeepAwake m_keepAwake = KeepAwake::UntilDownloadFinished;
    bool m_sizeFailureOnce = false;
    std::function<void()> m_prepareOutput;
    std::function<bool(quint64)> m_extraSpaceCheck;
    std::function<void()> m_finishedStep;
    int m_displayInterval = 1000;
    int m_stallLimit = 60000;
    FreeSpaceQuery m_freeSpaceQuery;

    QPointer<QLabel> m_infoLabel;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QLabel> m_downloadedLabel;
    QPointer<QLabel> m_timeLabel;

    QFile m_output;
    QByteArray m_chunk;  // reused for every read: the body passes through it, never kept whole
    quint64 m_expectedSize = 0;
    // A body must have the expected size (where one is known): from the size request until
    // a whole body has come.
    bool m_bodiesHeldToSize = true;
    QList<QPointer<QNetworkReply>> m_sizeReplies;
    QList<QPointer<QNetworkReply>> m_liveReplies;
    QPointer<QNetworkReply> m_currentReply;
    qint64 m_received = 0;
    qint64 m_written = 0;  // bytes of this attempt on disk
    qint64 m_total = 0;
    qint64 m_previousReceived = 0;
    double m_rate = 0;
    QBasicTimer m_displayTimer;
    QBasicTimer m_stallTimer;
    unsigned m_stallCount = 0;
    bool m_failureShown = false;
    bool m_sizeFailureShown = false;
    bool m_writeFailed = false;  // the attempt failed because its file could not be written
    // Identical failures in a row: from the third on, their popup also offers a way out.
    QString m_lastSizeFailure;
    int m_sizeFailuresInARow = 0;
    int m_spaceFailuresInARow = 0;
};
