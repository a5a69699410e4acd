#pragma once

#include <QWidget>
#include <memory>

class DownloadEngine;

namespace Ui {
class DownloadBaseCampPage;
}

// Downloads the Garmin BaseCamp installer the product names into the download folder, checks
// its digest and hands over to the page that starts it. A corrupt installer is fetched again.
class DownloadBaseCampPage : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadBaseCampPage(QWidget* parent = nullptr);
    ~DownloadBaseCampPage() override;

private slots:
    // The download engine's steps; AskFileSize and Download are also invoked by name to start over.
    void AskFileSize();
    void Download();
    void onFileSizeReply();
    void onReplyError();
    void onNetworkReadyRead();
    void onNetworkDownloadProgress(qlonglong received, qlonglong total);
    void onNetworkDownloadFinished();
    void onNetworkDownloadError();
    void checkMD5();
    void handleMd5CheckResults(bool ok);

private:
    QString downloadingText() const;

    std::unique_ptr<Ui::DownloadBaseCampPage> ui;
    int m_corruptInARow = 0;  // corrupt installers one after the other
    DownloadEngine* m_engine = nullptr;
};
