#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class DownloadMapPCPage;
}
namespace QArchive {
class DiskExtractor;
}
class DownloadEngine;
class QNetworkReply;

// Installs the product's PC map or replaces the installed one: downloads the archive into a
// staging folder inside the Garmin map folder, verifies its digest, unpacks it, swaps the map
// folders (the old ones are only deleted once the new ones are in place), clears the staging
// folder and reports the installed version to the service.
class DownloadMapPCPage : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadMapPCPage(QWidget* parent = nullptr);
    ~DownloadMapPCPage() override;

    static QString stagingFolder();
    static QString archivePath();
    static QString setAsideFolder();

private slots:
    void AskFileSize();
    void onFileSizeReply();
    void onReplyError();
    void Download();
    void onNetworkReadyRead();
    void onNetworkDownloadProgress(qlonglong received, qlonglong total);
    void onNetworkDownloadFinished();
    void onNetworkDownloadError();
    void handleMd5CheckResults(bool ok);
    void handleUnzipResults();
    void InformServer();

private:
    void checkMD5();
    // Before every attempt: folders a cut-short installation set aside go back, and the staging
    // folder starts empty.
    void prepareStagingFolder();
    // The digest did not match or the archive could not be unpacked: offers a new download.
    void onCorruptArchive();
    // Steps 4 to 8 of the installation; false when the map folders could not be swapped.
    bool installStagedMaps();
    void onReportFinished();
    static QString downloadingText();

    std::unique_ptr<Ui::DownloadMapPCPage> ui;
    DownloadEngine* engine = nullptr;
    QPointer<QArchive::DiskExtractor> extractor;
};
