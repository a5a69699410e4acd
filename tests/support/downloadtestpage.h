#pragma once

#include <QUrl>
#include <QWidget>

class DownloadEngine;
class QLabel;
class QProgressBar;

// A download page as the PC map download page uses the engine: its values, its slots as thin
// forwards, a staging folder cleared before every attempt, and a next step after the last byte
// that only says it ran. Keep-awake is left to that next step, as on the PC map page.
class DownloadTestPage : public QWidget
{
    Q_OBJECT

public:
    // `outputFile` lies in a staging folder of its own, which every attempt empties.
    DownloadTestPage(const QUrl& url, const QString& outputFile, QWidget* parent = nullptr);
    ~DownloadTestPage() override;

    DownloadEngine* engine() const { return m_engine; }
    QLabel* infoLabel() const { return m_info; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* downloadedLabel() const { return m_downloaded; }
    QLabel* timeLabel() const { return m_time; }
    int nextStepRuns() const { return m_nextStepRuns; }

    static QString downloadingText();
    static QString failureText();
    static QString spaceMessage();

signals:
    void nextStepStarted();

private slots:
    void AskFileSize();
    void onFileSizeReply();
    void onReplyError();
    void Download();
    void onNetworkReadyRead();
    void onNetworkDownloadProgress(qlonglong received, qlonglong total);
    void onNetworkDownloadFinished();
    void onNetworkDownloadError();

private:
    void checkMD5();

    QLabel* m_info = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_downloaded = nullptr;
    QLabel* m_time = nullptr;
    DownloadEngine* m_engine = nullptr;
    int m_nextStepRuns = 0;
};
