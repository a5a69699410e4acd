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
    // Unpacks the verified archive into the staging folder.
    void extract();
    // The digest did not match or the archive could not be unpacked: offers a new download.
    void onCorruptArchive();
    // The map's volume filled up while unpacking: offers to unpack again once room is made.
    void onDiskFull();
    // Swaps the installed map folders for the staged ones, off this thread.
    void install();
    void onReportFinished();
    static QString downloadingText();

    std::unique_ptr<Ui::DownloadMapPCPage> ui;
    DownloadEngine* m_engine = nullptr;
    QPointer<QArchive::DiskExtractor> m_extractor;
};
