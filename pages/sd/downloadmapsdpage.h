#pragma once

#include "transfer/qtfilecopier.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class DownloadEngine;
class QNetworkReply;

namespace Ui {
class DownloadMapSDPage;
}

// Brings the current card up to the product's latest map: downloads the card's image into the
// temporary folder (with room there and on the card), verifies it, copies it onto the card and
// reports the transfer. Every failure is offered again; giving up leads to the eject step.
class DownloadMapSDPage : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadMapSDPage(QWidget* parent = nullptr);
    ~DownloadMapSDPage() override;

    // Where the download lands and what a repeated transfer copies from; kept after the run.
    static QString temporaryImagePath();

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
    void onCopyProgress(int id, qlonglong progress);
    void onCopyStateChanged(QtFileCopier::State state);
    void onCopyDone(bool error);
    void onCopyError(int id, QtFileCopier::Error error, bool stopped);

private:
    // False when the card cannot take the image; the page has then moved on.
    bool cardHasRoom(quint64 imageSize);
    void verify();
    void transfer();
    void onReportFinished(QNetworkReply* reply);
    void onReportFailed(QNetworkReply* reply);

    std::unique_ptr<Ui::DownloadMapSDPage> ui;
    DownloadEngine* m_engine = nullptr;
    QString m_cardRoot;
    qint64 m_copyTotal = 0;
    // Last: destroyed first, so a copy still running stops before the form goes.
    std::unique_ptr<QtFileCopier> m_copier;
};
