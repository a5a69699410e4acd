#include "pages/pc/downloadmappcpage.h"
#include "ui_downloadmappcpage.h"

#include "ui/popup.h"
#include "ui/reportsender.h"
#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/mapfolderreplacement.h"
#include "core/mapinstallation.h"
#include "core/productinfo.h"
#include "core/requests.h"
#include "platform/fileworkqueue.h"
#include "transfer/checkmd5worker.h"

#include <QDir>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QTimer>

#include <memory>

namespace {

QNetworkRequest reportRequest()
{
    const ProductInfo* product = Core::instance()->productInfo();
    return Requests::updateInfoPcRequest(Core::instance()->productKey(),
                                         product ? product->latestVersion() : QVersionNumber());
}

MapInstallation::ProductMaps productMaps()
{
    const ProductInfo* product = Core::instance()->productInfo();
    if (!product)
        return {};  // installs nothing: no map of the product
    return { product->pcSubproduct().fids, product->pcSubproduct().removeFids, product->isPcProduct() };
}

}

DownloadMapPCPage::DownloadMapPCPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::DownloadMapPCPage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-download-to-pc.svg"));
    ui->DownloadedLabel->hide();
    ui->TimeLabel->hide();

    m_installation = new MapInstallation(archivePath(), stagingFolder(), Core::garminMapsPath(), productMaps(), this);
    connect(m_installation, &MapInstallation::unpacked, this, &DownloadMapPCPage::handleUnzipResults);
    connect(m_installation, &MapInstallation::finished, this, &DownloadMapPCPage::onInstallationFinished);

    m_download = new PageDownload(this, downloadSettings());
    m_download->setForm(ui->InfoLabel, ui->ProgressBar, ui->DownloadedLabel, ui->TimeLabel, downloadingText());
    m_download->setFinishedStep([this] { checkMD5(); });

    QTimer::singleShot(150, this, &DownloadMapPCPage::AskFileSize);
}

DownloadMapPCPage::~DownloadMapPCPage()
{
    // Whatever the page leaves for (success, a give-up, the window closed), the staging folder
    // and its gigabytes go with it. Everything that may hold a file in it stops first.
    const QString staging = m_installation->stagingFolder();
    delete m_installation;
    qDeleteAll(findChildren<CheckMd5Worker*>());
    delete m_download;
    // Queued behind whatever file work the page started, and done even when the page is gone.
    platform::FileWorkQueue::instance()->removeOrEmptyMountPoint(staging);
}

QString DownloadMapPCPage::stagingFolder()
{
    return Core::stagingFolderPath();
}

QString DownloadMapPCPage::archivePath()
{
    return stagingFolder() + QStringLiteral("/map_file.zip");
}

QString DownloadMapPCPage::setAsideFolder()
{
    return MapFolderReplacement::setAsideFolderFor(Core::garminMapsPath());
}

QString DownloadMapPCPage::downloadingText()
{
    return tr("<html><head/><body><p>Downloading map(s)...</p></body></html>");
}

PageDownload::Settings DownloadMapPCPage::downloadSettings()
{
    const ProductInfo* product = Core::instance()->productInfo();
    PageDownload::Settings settings;
    settings.url = product ? product->pcSubproduct().mapUrl : QUrl();
    settings.outputFile = archivePath();
    // The archive and the unpacked map both go to the Garmin map folder's volume.
    settings.freeSpaceLocation = Core::garminMapsPath();
    settings.spaceMessage = tr("Not enough free space on main drive for download and installation.<br/>"
                               "Map folder: <b>%1</b>")
                                .arg(QDir::toNativeSeparators(Core::garminMapsPath()).toHtmlEscaped());
    settings.failureText = tr("Download failed. Would you like to try again?");
    settings.giveUpPage = PageId::MajorReleaseAvailablePage;
    settings.replyPolicy = FileDownload::ReplyPolicy::KeepLiveReplies;
    // Awake until the digest is known: the check of a large archive takes a while too.
    settings.keepAwake = PageDownload::KeepAwake::UntilPageAllowsSleep;
    return settings;
}

void DownloadMapPCPage::AskFileSize() { m_download->askFileSize(); }
void DownloadMapPCPage::Download()
{
    // The download starts once what an earlier attempt left is cleared away.
    auto reason = std::make_shared<QString>();
    const QString staging = m_installation->stagingFolder();
    const QString maps = m_installation->mapsFolder();
    platform::FileWorkQueue::instance()->run(
        [staging, maps, reason] { return MapInstallation::prepareStagingFolder(staging, maps, reason.get()); }, this,
        [this, staging, reason](bool prepared) {
            if (prepared)
                m_download->download();
            else
                m_download->preparationFailed(staging, *reason);
        });
}

void DownloadMapPCPage::checkMD5()
{
    const ProductInfo* product = Core::instance()->productInfo();
    m_download->verify(tr("Verifying downloaded map..."), product ? product->pcSubproduct().md5 : QString());
}

void DownloadMapPCPage::handleMd5CheckResults(bool ok)
{
    Core::instance()->allowSleep();
    if (!ok) {
        onCorruptArchive();
        return;
    }
    extract();
}

void DownloadMapPCPage::extract()
{
    ui->InfoLabel->setText(tr("Extracting map files..."));
    ui->ProgressBar->setRange(0, 0);
    m_installation->unpack();
}

void DownloadMapPCPage::onDiskFull()
{
    const QString staging = m_installation->stagingFolder();
    const QString volume = QStorageInfo(staging).rootPath();
    const bool again = Popup::ask(tr("Error"),
                                  tr("There is not enough free space on <b>%1</b> to unpack the map. "
                                     "Free some space and try again.")
                                      .arg(QDir::toNativeSeparators(volume.isEmpty() ? staging : volume)
                                               .toHtmlEscaped()),
                                  tr("CANCEL"), tr("TRY AGAIN"));
    if (!again) {
        Core::instance()->setCurrentPage(PageId::MajorReleaseAvailablePage);
        return;
    }
    // The verified archive stays; the failed run has taken back what it unpacked.
    extract();
}

void DownloadMapPCPage::onCorruptArchive()
{
    m_download->offerDownloadAgain(tr("The downloaded map is corrupt. Would you like to try downloading again?"));
}

void DownloadMapPCPage::handleUnzipResults()
{
    Core::instance()->allowSleep();
    ui->InfoLabel->setText(tr("Installing downloaded map..."));
    m_installation->install();
}

void DownloadMapPCPage::onInstallationFinished(const MapInstallation::Result& result)
{
    if (result.outcome != MapInstallation::Outcome::Installed && !result.reason.isEmpty())
        qWarning("map not installed: %s", qPrintable(result.reason));
    switch (result.outcome) {
    case MapInstallation::Outcome::Installed:
        InformServer();
        return;
    case MapInstallation::Outcome::DiskFull:
        onDiskFull();
        return;
    case MapInstallation::Outcome::CorruptArchive:
    case MapInstallation::Outcome::NoProductMap:
    case MapInstallation::Outcome::WouldLoseMap:
        // An archive that would leave the user with fewer maps is taken for a damaged one.
        onCorruptArchive();
        return;
    case MapInstallation::Outcome::OtherMapInside:
    case MapInstallation::Outcome::NotInstalled:
        Popup::showError(tr("The downloaded map could not be installed. Your installed map "
                             "has been left as it was."));
        Core::instance()->setCurrentPage(PageId::MajorReleaseAvailablePage);
        return;
    }
}

void DownloadMapPCPage::InformServer()
{
    ReportSender::Policy policy;
    // A service that takes the report and never answers must not hold the user here.
    policy.deadlineMs = Requests::ReportDeadlineMs;
    policy.sendAgainOnFailure = true;
    ReportSender::Steps steps;
    // Delivered or not, the map is installed: on to its version.
    steps.done = [](bool) { Core::instance()->setCurrentPage(PageId::InformNewPCVersionPage); };
    ReportSender::send(this, reportRequest(), policy, steps);
}
