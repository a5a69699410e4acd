#pragma once

#include "ui/pagedownload.h"

#include <QWidget>
#include <memory>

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

    // What the page downloads, where to, and what it says about it.
    static PageDownload::Settings downloadSettings();

private slots:
    // The download's steps, also invoked by name to start over.
    void AskFileSize();
    void Download();
    void checkMD5();
    void handleMd5CheckResults(bool ok);

private:
    QString downloadingText() const;

    std::unique_ptr<Ui::DownloadBaseCampPage> ui;
    int m_corruptInARow = 0;  // corrupt installers one after the other
    PageDownload* m_download = nullptr;
};
