#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class DownloadEngine;

namespace QArchive {
class DiskExtractor;
}

namespace Ui {
class DownloadGPSDataPage;
}

// Offers the product's additional GPS data, downloads its archive into the download folder and
// unpacks it there. Without such data, or when the user skips it, the run goes on to its end.
class DownloadGPSDataPage : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadGPSDataPage(QWidget* parent = nullptr);
    ~DownloadGPSDataPage() override;

private slots:
    void Initialization();
    // The download engine's steps; AskFileSize and Download are also invoked by name to start over.
    void AskFileSize();
    void Download();
    void onFileSizeReply();
    void onReplyError();
    void onNetworkReadyRead();
    void onNetworkDownloadProgress(qlonglong received, qlonglong total);
    void onNetworkDownloadFinished();
    void onNetworkDownloadError();
    void onUnzipFinished();
    void onUnzipError(short code);

private:
    void unpack();
    void offerUnpackingAgain();

    std::unique_ptr<Ui::DownloadGPSDataPage> ui;
    DownloadEngine* m_engine = nullptr;
    QPointer<QArchive::DiskExtractor> m_extractor;
    QString m_dataName;  // HTML-escaped, for the rich texts
};
