#pragma once

#include "ui/pagedownload.h"
#include "core/mapinstallation.h"

#include <QWidget>
#include <memory>

namespace Ui {
class DownloadMapPCPage;
}

// Installs the product's PC map or replaces the installed one: downloads the archive into a
// staging folder inside the Garmin map folder, verifies its digest, has the MapInstallation
// unpack and install it (the page shows its progress and outcome) and reports the installed
// version to the service.
class DownloadMapPCPage : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadMapPCPage(QWidget* parent = nullptr);
    ~DownloadMapPCPage() override;

    static QString stagingFolder();
    static QString archivePath();
    static QString setAsideFolder();
    // What the page downloads, where to, and what it says about it.
    static PageDownload::Settings downloadSettings();

private slots:
    void AskFileSize();
    void Download();
    void handleMd5CheckResults(bool ok);
    void handleUnzipResults();
    void InformServer();

private:
    void checkMD5();
    // Unpacks the verified archive into the staging folder.
    void extract();
    // Swaps the unpacked map in, or says why not.
    void onInstallationFinished(const MapInstallation::Result& result);
    // The digest did not match or the archive could not be unpacked: offers a new download.
    void onCorruptArchive();
    // The map's volume filled up while unpacking: offers to unpack again once room is made.
    void onDiskFull();
    static QString downloadingText();

    std::unique_ptr<Ui::DownloadMapPCPage> ui;
    PageDownload* m_download = nullptr;
    MapInstallation* m_installation = nullptr;
};
