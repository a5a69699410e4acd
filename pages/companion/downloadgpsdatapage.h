#pragma once

#include "ui/pagedownload.h"

#include <QPointer>
#include <QWidget>
#include <memory>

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

    // What the page downloads, where to, and what it says about it.
    static PageDownload::Settings downloadSettings();

private slots:
    void Initialization();
    // The download's steps, also invoked by name to start over.
    void AskFileSize();
    void Download();
    void onUnzipFinished();
    void onUnzipError(short code);

private:
    void unpack();
    void offerUnpackingAgain();

    std::unique_ptr<Ui::DownloadGPSDataPage> ui;
    PageDownload* m_download = nullptr;
    QPointer<QArchive::DiskExtractor> m_extractor;
    QString m_dataName;  // HTML-escaped, for the rich texts
};
