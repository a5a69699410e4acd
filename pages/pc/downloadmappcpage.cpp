#include "pages/pc/downloadmappcpage.h"
#include "ui_downloadmappcpage.h"

#include "app/popup.h"
#include "app/svgpixmap.h"
#include "core/core.h"
#include "core/mapfolderreplacement.h"
#include "core/productinfo.h"
#include "core/requests.h"
#include "platform/fileworkqueue.h"
#include "platform/removetree.h"
#include "transfer/checkmd5worker.h"
#include "transfer/diskextractor.h"
#include "transfer/replysizelimit.h"
#include "transfer/replytimeout.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

QString mapFolderOf(const QString& infoXml)
{
    return QFileInfo(infoXml).absolutePath();
}

// Before every attempt: folders a cut-short installation set aside go back, and the staging
// folder starts empty (a file system of its own mounted there included). The set-aside folders
// live outside the staging folder, so clearing it never takes them. Runs on the file-work
// thread: both may be gigabytes.
bool prepareStagingFolder()
{
    const QString maps = Core::garminMapsPath();
    MapFolderReplacement(maps, MapFolderReplacement::setAsideFolderFor(maps)).recoverInterrupted();
    const QString staging = Core::stagingFolderPath();
    const bool cleared = platform::clearFolder(staging);
    return QDir().mkpath(staging) && cleared;
}

// What the installation needs to know of the product, copied for the file-work thread.
struct ProductMaps
{
    QList<int> fids;
    QList<int> removeFids;
    bool pcProduct = false;
};

enum class InstallOutcome { NoProductMap, NotInstalled, Installed };

// The unpacked map folders to move in; empty when none of them is one of the product's maps.
QStringList stagedMapFolders(const ProductMaps& product)
{
    const QString staging = QFileInfo(Core::stagingFolderPath()).canonicalFilePath();
    QStringList folders;
    bool holdsProductMap = false;
    for (const QString& file : Core::findMapInfoFiles(Core::stagingFolderPath())) {
        const QString folder = mapFolderOf(file);
        if (folder == staging)
            continue;  // a description beside the archive names no folder to move
        const bool ofProduct = product.fids.contains(Core::readMapId(file));
        holdsProductMap = holdsProductMap || ofProduct;
        // A card product installs on the PC only the maps of its own cards.
        if (ofProduct || product.pcProduct)
            folders.append(folder);
    }
    return holdsProductMap ? folders : QStringList();
}

// Swaps the installed map folders for the staged ones and clears the staging folder. An archive
// that brings none of the product's maps must not take the installed ones away: then nothing is
// touched. Runs on the file-work thread: a large map is tens of thousands of entries.
InstallOutcome installStagedMaps(const ProductMaps& product)
{
    const QStringList incoming = stagedMapFolders(product);
    if (incoming.isEmpty())
        return InstallOutcome::NoProductMap;
    QStringList replaced;
    for (const QString& file : Core::installedMapInfoFiles()) {
        const int id = Core::readMapId(file);
        if (product.fids.contains(id) || product.removeFids.contains(id))
            replaced.append(mapFolderOf(file));
    }
    const QString maps = Core::garminMapsPath();
    const bool installed =
        MapFolderReplacement(maps, MapFolderReplacement::setAsideFolderFor(maps)).replace(replaced, incoming);
    platform::removeTreeOrEmptyMountPoint(Core::stagingFolderPath());
    return installed ? InstallOutcome::Installed : InstallOutcome::NotInstalled;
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

    m_download = new PageDownload(this, downloadSettings());
    m_download->setForm(ui->InfoLabel, ui->ProgressBar, ui->DownloadedLabel, ui->TimeLabel, downloadingText());
    m_download->setFinishedStep([this] { checkMD5(); });

    QTimer::singleShot(150, this, &DownloadMapPCPage::AskFileSize);
}

DownloadMapPCPage::~DownloadMapPCPage()
{
    // Whatever the page leaves for (success, a give-up, the window closed), the staging folder
    // and its gigabytes go with it. Everything that may hold a file in it stops first.
    delete m_extractor.data();
    qDeleteAll(findChildren<CheckMd5Worker*>());
    delete m_download;
    // Queued behind whatever file work the page started, and done even when the page is gone.
    platform::FileWorkQueue::instance()->removeOrEmptyMountPoint(stagingFolder());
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
    platform::FileWorkQueue::instance()->run(prepareStagingFolder, this, [this](bool) { m_download->download(); });
}

void DownloadMapPCPage::checkMD5()
{
    ui->InfoLabel->setText(tr("Verifying downloaded map..."));
    ui->ProgressBar->setRange(0, 0);
    ui->DownloadedLabel->hide();
    ui->TimeLabel->hide();
    const ProductInfo* product = Core::instance()->productInfo();
    auto* worker = new CheckMd5Worker(this, archivePath(), product ? product->pcSubproduct().md5 : QString());
    connect(worker, &CheckMd5Worker::resultReady, this, &DownloadMapPCPage::handleMd5CheckResults);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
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
    m_extractor = new QArchive::DiskExtractor(archivePath(), stagingFolder(), this, false);
    connect(m_extractor, &QArchive::DiskExtractor::finished, this, &DownloadMapPCPage::handleUnzipResults);
    connect(m_extractor, &QArchive::DiskExtractor::error, this, [this](short code) {
        if (m_extractor)
            m_extractor->deleteLater();
        if (code == QArchive::DiskExtractor::OutputFull)
            onDiskFull();
        else
            onCorruptArchive();
    });
    m_extractor->start();
}

void DownloadMapPCPage::onDiskFull()
{
    const QString volume = QStorageInfo(stagingFolder()).rootPath();
    const bool again = Popup::ask(tr("Error"),
                                  tr("There is not enough free space on <b>%1</b> to unpack the map. "
                                     "Free some space and try again.")
                                      .arg(QDir::toNativeSeparators(volume.isEmpty() ? stagingFolder() : volume)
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
    const bool again = Popup::ask(tr("Error"),
                                  tr("The downloaded map is corrupt. Would you like to try downloading again?"),
                                  tr("NO"), tr("YES"));
    if (!again) {
        Core::instance()->setCurrentPage(PageId::MajorReleaseAvailablePage);
        return;
    }
    ui->InfoLabel->setText(downloadingText());
    QMetaObject::invokeMethod(this, "Download");
}

void DownloadMapPCPage::handleUnzipResults()
{
    if (m_extractor)
        m_extractor->deleteLater();
    Core::instance()->allowSleep();
    ui->InfoLabel->setText(tr("Installing downloaded map..."));
    install();
}

void DownloadMapPCPage::install()
{
    const ProductInfo* product = Core::instance()->productInfo();
    if (!product) {
        onCorruptArchive();
        return;
    }
    const ProductMaps maps { product->pcSubproduct().fids, product->pcSubproduct().removeFids,
                             product->isPcProduct() };
    auto outcome = std::make_shared<InstallOutcome>(InstallOutcome::NotInstalled);
    platform::FileWorkQueue::instance()->run(
        [maps, outcome] {
            *outcome = installStagedMaps(maps);
            return true;
        },
        this, [this, outcome](bool) {
            if (*outcome == InstallOutcome::NoProductMap) {
                onCorruptArchive();
                return;
            }
            if (*outcome == InstallOutcome::NotInstalled) {
                Popup::showError(tr("The downloaded map could not be installed. Your installed map "
                                     "has been left as it was."));
                Core::instance()->setCurrentPage(PageId::MajorReleaseAvailablePage);
                return;
            }
            InformServer();
        });
}

void DownloadMapPCPage::InformServer()
{
    QNetworkReply* reply = Core::instance()->networkManager()->get(reportRequest());
    ReplySizeLimit::set(reply);
    // A service that takes the report and never answers must not hold the user here.
    ReplyTimeout::set(reply, Requests::ReportDeadlineMs);
    connect(reply, &QNetworkReply::finished, this, &DownloadMapPCPage::onReportFinished);
}

void DownloadMapPCPage::onReportFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        Popup::showError(tr("Updating new map version information failed."));
        // Sent once more and not waited for: its answer reaches nobody and only frees the reply.
        QNetworkReply* again = Core::instance()->networkManager()->get(reportRequest());
        ReplyTimeout::set(again, Requests::ReportDeadlineMs);
        connect(again, &QNetworkReply::finished, again, &QObject::deleteLater);
    }
    Core::instance()->setCurrentPage(PageId::InformNewPCVersionPage);
}
