#pragma once

#include "core/pageid.h"
#include "transfer/filedownload.h"

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QProgressBar;
class QWidget;

// The download of a download page, as the user sees it: drives a FileDownload and shows it on
// the page's form (the amount received and the time left once per display tick), asks again
// after a failed size request or a failed space test (with EXIT from the third identical
// failure in a row), offers a new download from the first byte after a failed one, and leaves
// for the page's give-up page when the user declines.
//
// It is a child of its page. Steps that start over are invoked on the page by name, so a page
// that adds to them keeps its additions on every repetition; the page must have both slots:
//
//     void AskFileSize() { m_download->askFileSize(); }
//     void Download() { m_download->download(); }
//
// Every call that may end in a page switch (a popup answered NO, a hook that moves on) does so
// as its very last action: the switch destroys the page and this object before it returns.
class PageDownload : public QObject
{
    Q_OBJECT

public:
    // When the system may sleep again after the last byte: at once, or never (the page calls
    // Core::allowSleep() itself later). A failure always lets it sleep before its popup.
    enum class KeepAwake { UntilDownloadFinished, UntilPageAllowsSleep };

    // What a page downloads and what it says about it.
    struct Settings
    {
        QUrl url;
        QString outputFile;
        // The space test looks at the volume of this location.
        QString freeSpaceLocation;
        QString spaceMessage;
        QString failureText;
        PageId giveUpPage = PageId::ThankYouPage;
        FileDownload::ReplyPolicy replyPolicy = FileDownload::ReplyPolicy::CurrentReplyOnly;
        KeepAwake keepAwake = KeepAwake::UntilDownloadFinished;
        // A round of size requests shows at most one failure, and a new round aborts the last.
        bool oneSizeFailurePerRound = false;
        // Runs before every attempt, before the output file is opened (e.g. to clear a folder);
        // false, with the system's reason, when the output's folder cannot be made ready.
        std::function<bool(QString* reason)> prepareOutput;
    };

    PageDownload(QWidget* page, const Settings& settings);
    ~PageDownload() override;

    // The form elements shown. `info` shows `downloadingText` again whenever a download starts
    // (a retry after a failed next step comes back to "Downloading..."); an empty text leaves
    // the info label alone.
    void setForm(QLabel* info, QProgressBar* bar, QLabel* downloaded, QLabel* time, const QString& downloadingText);
    // Runs after the space test passed, with the expected size; returns false when the page has
    // taken over (and may have switched pages), true to start the download.
    void setExtraSpaceCheck(std::function<bool(quint64 expectedSize)> check) { m_extraSpaceCheck = std::move(check); }
    // The page's next step after the last byte (checksum, unpacking...). Runs last.
    void setFinishedStep(std::function<void()> step) { m_finishedStep = std::move(step); }

    const Settings& settings() const { return m_settings; }
    FileDownload* file() const { return m_file; }

    // The steps, called from the page's slots of the same name.
    void askFileSize();
    void download();
    // The folder the download goes to could not be made ready (cleared, created, or the file
    // opened in it): says which folder and why, rather than that a download failed that never
    // started. YES prepares it again through the page's Download(); NO leaves for the give-up page.
    void preparationFailed(const QString& folder, const QString& reason);

    // The step after the last byte of a page that checks a digest: the info label says
    // `checkingText` over a busy bar, the output file's MD5 is checked against `expectedMd5` on a
    // worker thread that is the page's child, and the result goes to the page's slot
    // handleMd5CheckResults(bool).
    void verify(const QString& checkingText, const QString& expectedMd5);
    // The file came whole but is not the one announced (its digest differs, or it is no
    // archive): `text` in a NO / YES popup. YES downloads it again (downloadAgain); NO leaves
    // for the give-up page.
    void offerDownloadAgain(const QString& text);
    // The same for a file the flow cannot go on without: the one button `again` asks for the
    // download once more, and from the third failure in a row EXIT also offers a way out. True
    // when the user asked for it again (the caller then calls downloadAgain()); false after EXIT
    // or when the page has gone.
    bool askDownloadAgainOrExit(const QString& text, const QString& again, int failuresInARow);
    // From the first byte again, through the page's Download(): the info label goes back to the
    // downloading text at once.
    void downloadAgain();

    // Texts of the display.
    static QString megabytes(qint64 bytes);
    static QString downloadedText(qint64 received, qint64 total);
    static QString estimateText(const DownloadProgress& progress);

signals:
    // After every display tick, once the labels show the new values.
    void displayUpdated();

private:
    QMetaMethod pageSlot(const char* signature) const;
    void invokeOnPage(const QMetaMethod& slot);
    void onSizeKnown(quint64 size);
    void onFailed(FileDownload::Failure failure, const QString& detail, QNetworkReply::NetworkError error,
                  const QUrl& address);
    void onSizeFailure(const QString& message);
    void onSpaceFailure(const QString& message);
    void onDownloadFailure(FileDownload::Failure failure);
    void onDataReceived(qint64 received, qint64 total);
    void onProgress(const DownloadProgress& progress);
    void onFinished();

    QWidget* m_page;
    Settings m_settings;
    FileDownload* m_file;
    QMetaMethod m_askFileSize, m_download;
    std::function<bool(quint64)> m_extraSpaceCheck;
    std::function<void()> m_finishedStep;

    QPointer<QLabel> m_infoLabel;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QLabel> m_downloadedLabel;
    QPointer<QLabel> m_timeLabel;
    QString m_downloadingText;

    // Identical failures in a row: from the third on, their popup also offers a way out.
    QString m_lastSizeFailure;
    int m_sizeFailuresInARow = 0;
    int m_spaceFailuresInARow = 0;
};
