#pragma once

#include "ui/pagedownload.h"
#include "pages/sd/carddrive.h"
#include "transfer/qtfilecopier.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class DownloadMapSDPage;
}

// Brings the current card up to the product's latest map: downloads the card's image into the
// temporary folder (with room there and on the card), verifies it, copies it onto the card
// beside the old image, reads the copy back from the card, puts it in the old image's place and
// reports the transfer. Every failure is offered again; giving up leads to the eject step.
class DownloadMapSDPage : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadMapSDPage(QWidget* parent = nullptr);
    ~DownloadMapSDPage() override;

    // Where the download lands and what a repeated transfer copies from; kept after the run.
    static QString temporaryImagePath();
    // What the page downloads, where to, and what it says about it.
    static PageDownload::Settings downloadSettings();

private slots:
    void AskFileSize();
    void Download();
    void handleMd5CheckResults(bool ok);
    void onCopyProgress(int id, qlonglong progress);
    void onCopyStateChanged(QtFileCopier::State state);
    void onCopyDone(bool error);
    void onCopyError(int id, QtFileCopier::Error error, bool stopped);

private:
    // False when the card cannot take the image; the page has then moved on.
    bool cardHasRoom(quint64 imageSize);
    // The card cannot take the image as it is now (out, silent about its room, or short of it):
    // says so and goes back to the card choice.
    void backToCardChoice(CardDrive::FreeSpace::State state);
    void verify();
    void transfer();
    // Reads the copy back from the card and, when it is the map, puts it in the old one's place.
    void verifyOnCard();
    void onCardReadBack(bool matches);
    // The transfer failed with `code`: YES copies again, NO gives the card up.
    void offerTransferAgain(int code);
    // The report has ended, delivered or not (its failure shown): on to the eject step.
    void onReportEnded();

    std::unique_ptr<Ui::DownloadMapSDPage> ui;
    PageDownload* m_download = nullptr;
    QString m_cardRoot;
    qint64 m_copyTotal = 0;
    // The verified image has replaced the old one: what is left is the report.
    bool m_imageInPlace = false;
    // This page has started a copy onto the card whose result has not yet replaced the old image.
    bool m_unfinishedOnCard = false;
    // Last: destroyed first, so a copy still running stops before the form goes.
    std::unique_ptr<QtFileCopier> m_copier;
};
