#include "pages/sd/downloadmapsdpage.h"
#include "ui_downloadmapsdpage.h"

#include "ui/popup.h"
#include "ui/reportsender.h"
#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/requests.h"
#include "pages/sd/carddrive.h"
#include "pages/sd/cardimagerecord.h"
#include "pages/sd/currentcard.h"
#include "platform/fileworkqueue.h"
#include "transfer/checkmd5worker.h"
#include "transfer/readbackworker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <limits>

namespace {

constexpr int FirstStepMs = 150;

QString temporaryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

}

DownloadMapSDPage::DownloadMapSDPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::DownloadMapSDPage>())
    , m_cardRoot(Core::instance()->sdCardPath())
    // A child too, so that it can be found; the page ends it itself, first of all.
    , m_copier(std::make_unique<QtFileCopier>(this))
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-download-to-sd.svg"));
    const QString downloadingText = ui->InfoLabel->text();

    m_download = new PageDownload(this, downloadSettings());
    m_download->setForm(ui->InfoLabel, ui->ProgressBar, ui->DownloadedLabel, ui->TimeLabel, downloadingText);
    m_download->setExtraSpaceCheck([this](quint64 size) { return cardHasRoom(size); });
    m_download->setFinishedStep([this] { verify(); });

    connect(m_copier.get(), &QtFileCopier::dataTransferProgress, this, &DownloadMapSDPage::onCopyProgress);
    connect(m_copier.get(), &QtFileCopier::stateChanged, this, &DownloadMapSDPage::onCopyStateChanged);
    connect(m_copier.get(), &QtFileCopier::done, this, &DownloadMapSDPage::onCopyDone);
    connect(m_copier.get(), &QtFileCopier::error, this, &DownloadMapSDPage::onCopyError);

    QTimer::singleShot(FirstStepMs, this, &DownloadMapSDPage::AskFileSize);
    ui->DownloadedLabel->hide();
    ui->TimeLabel->hide();
}

DownloadMapSDPage::~DownloadMapSDPage()
{
    // The image in the temporary folder serves this card only: it goes when the page does,
    // after the copier and the download have let go of it, in the background.
    m_copier.reset();
    qDeleteAll(findChildren<CheckMd5Worker*>());
    qDeleteAll(findChildren<ReadBackWorker*>());
    delete m_download;
    m_download = nullptr;
    platform::FileWorkQueue* files = platform::FileWorkQueue::instance();
    const QString image = temporaryImagePath();
    files->remove(image);
    files->run([image] { return CardImageRecord::clearOnceGone(image); });
    // A copy that was not read back whole never stays on the card.
    if (m_unfinishedOnCard) {
        const QString root = m_cardRoot;
        files->run([root] { return CardDrive::removeUnfinishedImage(root); });
    }
}

QString DownloadMapSDPage::temporaryImagePath()
{
    return temporaryFolder() + QStringLiteral("/gmapsupp.img");
}

PageDownload::Settings DownloadMapSDPage::downloadSettings()
{
    PageDownload::Settings settings;
    settings.url = currentCard().mapUrl;
    settings.outputFile = temporaryImagePath();
    settings.freeSpaceLocation = temporaryFolder();
    settings.spaceMessage = tr("Not enough free space on main drive for download to temporary location.<br/>"
                               "Temporary location: <b>%1</b>")
                                .arg(QDir::toNativeSeparators(temporaryFolder()).toHtmlEscaped());
    settings.failureText = tr("Download failed. Would you like to try again?");
    settings.giveUpPage = PageId::EjectSDPage;
    settings.replyPolicy = FileDownload::ReplyPolicy::KeepLiveReplies;
    // The card flow lets the system sleep when it leaves the page, after the copy.
    settings.keepAwake = PageDownload::KeepAwake::UntilPageAllowsSleep;
    settings.oneSizeFailurePerRound = true;
    return settings;
}

void DownloadMapSDPage::AskFileSize()
{
    // A card without a download address has nothing to fetch: on to the eject step.
    if (m_download->settings().url.isEmpty()) {
        Core::instance()->setCurrentPage(PageId::EjectSDPage);
        return;
    }
    m_download->askFileSize();
}

void DownloadMapSDPage::Download()
{
    m_copyTotal = 0;
    // What an earlier card's page left to remove, here or on the card, goes before anything new is written.
    platform::FileWorkQueue::instance()->whenDone(this, [this] {
        // Written down first, so a run killed from here on leaves nothing for good.
        CardImageRecord::write(temporaryImagePath());
        m_download->download();
    });
}

bool DownloadMapSDPage::cardHasRoom(quint64 imageSize)
{
    // The old image makes room when there is none beside it, and so does what a cut-short copy
    // left: the new image replaces both.
    const CardDrive::FreeSpace space = CardDrive::freeSpace(m_cardRoot);
    if (space.state == CardDrive::FreeSpace::State::Known && imageSize <= quint64(std::numeric_limits<qint64>::max())
        && CardDrive::placementFor(m_cardRoot, space.bytes, qint64(imageSize)) != CardDrive::Placement::NoRoom)
        return true;
    backToCardChoice(space.state);
    return false;
}

void DownloadMapSDPage::backToCardChoice(CardDrive::FreeSpace::State state)
{
    // A card that is out is not a full one, and a reading that failed says nothing about room.
    switch (state) {
    case CardDrive::FreeSpace::State::CardMissing:
        Popup::showError(tr("The selected drive can no longer be found.<br/><br/>"
                            "Please insert your preprogrammed card again, then select it in the list."));
        break;
    case CardDrive::FreeSpace::State::Unreadable:
        Popup::showError(tr("The free space on the selected drive cannot be read.<br/><br/>"
                            "Please check that your preprogrammed card is inserted properly, then select it again."));
        break;
    case CardDrive::FreeSpace::State::Known:
        Popup::showError(tr("Not enough free space on selected drive."));
        break;
    }
    Core::instance()->setCurrentPage(PageId::InsertSDPage);
}

void DownloadMapSDPage::verify()
{
    m_download->verify(tr("Verifying downloaded map..."), currentCard().md5);
}

void DownloadMapSDPage::handleMd5CheckResults(bool ok)
{
    if (ok) {
        transfer();
        return;
    }
    m_download->offerDownloadAgain(tr("The downloaded map is corrupt. Would you like to try downloading again?"));
}

void DownloadMapSDPage::transfer()
{
    ui->InfoLabel->setText(tr("Transferring new map to preprogrammed card..."));
    ui->ProgressBar->setRange(0, 100);
    ui->ProgressBar->setValue(0);
    ui->DownloadedLabel->hide();
    ui->TimeLabel->hide();
    m_copyTotal = QFileInfo(temporaryImagePath()).size();
    m_imageInPlace = false;
    // The card as it is now: it may have been pulled, or filled up, since the room check.
    const CardDrive::FreeSpace space = CardDrive::freeSpace(m_cardRoot);
    // A card that is out takes nothing, not even a folder made anew where it was.
    if (space.state == CardDrive::FreeSpace::State::CardMissing) {
        offerTransferAgain(QtFileCopier::DestinationOpenFailed);
        return;
    }
    // A card that does not tell its free space gets the copy beside the old image: should it run
    // out of room, the copy fails and the old image is still the card's map.
    const CardDrive::Placement placement = space.state == CardDrive::FreeSpace::State::Known
        ? CardDrive::placementFor(m_cardRoot, space.bytes, m_copyTotal)
        : CardDrive::Placement::Beside;
    if (placement == CardDrive::Placement::NoRoom) {
        // Not even the old image's place holds the new one: the old one stays, untouched.
        Core::instance()->allowSleep();
        backToCardChoice(CardDrive::FreeSpace::State::Known);
        return;
    }
    QDir().mkpath(CardDrive::imageFolder(m_cardRoot));
    const auto copy = [this] {
        m_unfinishedOnCard = true;
        m_copier->copy(temporaryImagePath(), CardDrive::unfinishedImagePath(m_cardRoot),
                       QtFileCopier::NonInteractive | QtFileCopier::Force);
    };
    // The old image stays the card's map until the new one has been read back whole; only a
    // card without room for both gives it up first (a removal the card may take its time over).
    if (placement == CardDrive::Placement::InPlaceOfOld) {
        const QString root = m_cardRoot;
        platform::FileWorkQueue::instance()->run([root] { return CardDrive::removeImage(root); }, this,
                                                 [this, copy](bool removed) {
                                                     if (removed)
                                                         copy();
                                                     else
                                                         offerTransferAgain(QtFileCopier::DestinationRemoveFailed);
                                                 });
        return;
    }
    copy();
}

void DownloadMapSDPage::verifyOnCard()
{
    ui->InfoLabel->setText(tr("Verifying the map on the card..."));
    ui->ProgressBar->setRange(0, 100);
    ui->ProgressBar->setValue(0);
    auto* worker = new ReadBackWorker(this, CardDrive::unfinishedImagePath(m_cardRoot), currentCard().md5);
    connect(worker, &ReadBackWorker::progress, this, [this](qint64 bytes) { onCopyProgress(0, bytes); });
    connect(worker, &ReadBackWorker::resultReady, this, [this](bool matches) { onCardReadBack(matches); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

void DownloadMapSDPage::onCardReadBack(bool matches)
{
    // The rename lets the old image go and syncs the card's folder: the card's time, not the window's.
    const QString root = m_cardRoot;
    platform::FileWorkQueue::instance()->run(
        [root, matches] {
            if (matches && CardDrive::replaceImage(root))
                return true;
            // What the card gave back is not the map (or the card went): it never becomes its image.
            CardDrive::removeUnfinishedImage(root);
            return false;
        },
        this, [this](bool replaced) {
            if (!replaced) {
                offerTransferAgain(QtFileCopier::DestinationWriteFailed);
                return;
            }
            m_unfinishedOnCard = false;
            m_imageInPlace = true;
            onCopyDone(false);
        });
}

void DownloadMapSDPage::onCopyProgress(int, qlonglong progress)
{
    if (m_copyTotal > 0)
        ui->ProgressBar->setValue(int(double(progress) / double(m_copyTotal) * 100.0));
}

// The image is copied NonInteractive, so the copier never stops to ask. Should a copy ever be
// queued that asks, it must not wait for an answer nobody gives: both steps below say overwrite.
void DownloadMapSDPage::onCopyStateChanged(QtFileCopier::State state)
{
    if (state == QtFileCopier::WaitingForDecision)
        m_copier->overwriteAll();
}

void DownloadMapSDPage::onCopyError(int, QtFileCopier::Error error, bool)
{
    // Only a copier that asks reports an existing destination; see onCopyStateChanged.
    if (error == QtFileCopier::DestinationExists) {
        m_copier->overwriteAll();
        return;
    }
    offerTransferAgain(int(error));
}

void DownloadMapSDPage::offerTransferAgain(int code)
{
    const bool again = Popup::ask(tr("Error"),
                                  tr("The transfer to preprogrammed card failed. Would you like to try again?") +
                                      QStringLiteral("\n(E-%1)").arg(code),
                                  tr("NO"), tr("YES"));
    if (again) {
        // From the verified image in the temporary folder: no new download.
        transfer();
        return;
    }
    Core* core = Core::instance();
    core->setSdCardFailed(true);
    core->allowSleep();
    core->setCurrentPage(PageId::EjectSDPage);
}

void DownloadMapSDPage::onCopyDone(bool error)
{
    // A failed copy has had its popup already.
    if (error)
        return;
    // Written and flushed is not yet on the card: it counts once the card gives it back whole.
    if (!m_imageInPlace) {
        verifyOnCard();
        return;
    }
    Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    // The version the card held before: the new one is reported at the end of the card loop.
    const QVersionNumber before = product ? product->sdVersion() : QVersionNumber();
    ReportSender::Policy policy;
    // A service that takes the report and never answers must not hold the card run here.
    policy.deadlineMs = Requests::ReportDeadlineMs;
    policy.sendAgainOnFailure = true;
    ReportSender::Steps steps;
    steps.done = [this](bool) { onReportEnded(); };
    ReportSender::send(this, Requests::transferSdRequest(core->productKey(), currentCard().name, before), policy, steps);
}

void DownloadMapSDPage::onReportEnded()
{
    Core* core = Core::instance();
    // The card holds the new map whatever became of the report.
    core->setSdCardUpdated(true);
    core->allowSleep();
    core->setCurrentPage(PageId::EjectSDPage);
}
