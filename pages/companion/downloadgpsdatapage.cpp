#include "pages/companion/downloadgpsdatapage.h"
#include "ui_downloadgpsdatapage.h"

#include "ui/popup.h"
#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "pages/companion/downloadfolder.h"
#include "pages/companion/unpackedgpsdata.h"
#include "platform/fileworkqueue.h"
#include "transfer/diskextractor.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

namespace {

const ProductInfo* product()
{
    return Core::instance()->productInfo();
}

// Where the room ran out, as the user knows it: the download folder's volume ("C:\"), or the
// folder itself when the volume cannot be told.
QString downloadVolume()
{
    const QStorageInfo volume(DownloadFolder::path());
    return QDir::toNativeSeparators(volume.isValid() ? volume.rootPath() : DownloadFolder::path());
}

}

DownloadGPSDataPage::DownloadGPSDataPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::DownloadGPSDataPage>())
{
    ui->setupUi(this);
    // The name comes from the product description and goes into rich text: shown as written.
    m_dataName = product() ? product()->additionalGpsDataName().toHtmlEscaped() : QString();
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(m_dataName));
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-download-to-pc.svg"));
    // Empty behind the offer popup.
    for (QWidget* widget : { static_cast<QWidget*>(ui->PictureLabel), static_cast<QWidget*>(ui->InfoLabel),
                             static_cast<QWidget*>(ui->ProgressBar), static_cast<QWidget*>(ui->DownloadedLabel),
                             static_cast<QWidget*>(ui->TimeLabel) })
        widget->hide();

    m_download = new PageDownload(this, downloadSettings());
    m_download->setForm(ui->InfoLabel, ui->ProgressBar, ui->DownloadedLabel, ui->TimeLabel, ui->InfoLabel->text());
    m_download->setFinishedStep([this] { unpack(); });

    QTimer::singleShot(150, this, &DownloadGPSDataPage::Initialization);
}

DownloadGPSDataPage::~DownloadGPSDataPage() = default;

PageDownload::Settings DownloadGPSDataPage::downloadSettings()
{
    // The name comes from the product description and goes into rich text: shown as written.
    const QString dataName = product() ? product()->additionalGpsDataName().toHtmlEscaped() : QString();
    PageDownload::Settings settings;
    settings.url = product() ? product()->additionalGpsDataUrl() : QUrl();
    settings.outputFile = DownloadFolder::gpsDataArchive();
    settings.freeSpaceLocation = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0);
    settings.spaceMessage = tr("Not enough free space on main drive for download and unpacking.");
    // Rich text ignores line feeds: the one this text breaks at becomes markup.
    settings.failureText = tr("The download of <b>%1</b> failed.\nWould you like to try again?")
                               .arg(dataName)
                               .replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    settings.giveUpPage = PageId::ThankYouPage;
    settings.replyPolicy = FileDownload::ReplyPolicy::CurrentReplyOnly;
    settings.keepAwake = PageDownload::KeepAwake::UntilDownloadFinished;
    settings.prepareOutput = [](QString* reason) { return DownloadFolder::ensureExists(reason); };
    return settings;
}

void DownloadGPSDataPage::Initialization()
{
    Core* core = Core::instance();
    if (!product() || product()->additionalGpsDataUrl().isEmpty()) {
        core->setCurrentPage(PageId::ThankYouPage);
        return;
    }
    QPointer<DownloadGPSDataPage> alive(this);
    const bool download =
        Popup::ask(product()->additionalGpsDataName(),
                   tr("Your map comes with <b>%1</b>. Would you like to download them to your %2?")
                       .arg(m_dataName, Core::platformName()),
                   tr("SKIP"), tr("YES"));
    if (!alive)
        return;
    if (!download) {
        core->setCurrentPage(PageId::ThankYouPage);
        return;
    }
    ui->PictureLabel->show();
    ui->InfoLabel->show();
    ui->ProgressBar->show();
    AskFileSize();
}

void DownloadGPSDataPage::AskFileSize() { m_download->askFileSize(); }
void DownloadGPSDataPage::Download() { m_download->download(); }

void DownloadGPSDataPage::unpack()
{
    // On this thread, from the event loop: the data is small, and the page keeps its download
    // texts meanwhile. The extractor refuses entries that would land outside the folder. The
    // folder is the user's: nothing in it is replaced, and a failed unpacking leaves it as it was.
    m_extractor = new QArchive::DiskExtractor(DownloadFolder::gpsDataArchive(), DownloadFolder::path(), this, true);
    m_extractor->setExistingFiles(QArchive::DiskExtractor::ExistingFiles::WriteBeside);
    connect(m_extractor, &QArchive::DiskExtractor::finished, this, &DownloadGPSDataPage::onUnzipFinished);
    connect(m_extractor, &QArchive::DiskExtractor::error, this, &DownloadGPSDataPage::onUnzipError);
    m_extractor->start();
}

void DownloadGPSDataPage::onUnzipFinished()
{
    if (m_extractor) {
        UnpackedGpsData::setRenamed(m_extractor->renamedEntries());
        m_extractor->deleteLater();
    }
    // The archive goes in the background; the next page comes once it is gone.
    platform::FileWorkQueue::instance()->remove(DownloadFolder::gpsDataArchive(), this, [](bool) {
        Core::instance()->setCurrentPage(PageId::GPSDataExtractedPage);
    });
}

void DownloadGPSDataPage::onUnzipError(short code)
{
    if (m_extractor)
        m_extractor->deleteLater();
    if (code == QArchive::DiskExtractor::OutputFull) {
        offerUnpackingAgain();
        return;
    }
    // The archive stays where it is: the user may look at it or unpack it another way.
    m_download->offerDownloadAgain(tr("The downloaded data is corrupt. Would you like to try downloading again?"));
}

// The download is fine, the disk was full: once the user has made room, the same archive is
// unpacked again rather than downloaded again.
void DownloadGPSDataPage::offerUnpackingAgain()
{
    QPointer<DownloadGPSDataPage> alive(this);
    const bool again =
        Popup::ask(tr("Error"),
                   tr("There is not enough free space on %1 to unpack the data.\nFree some space, then choose YES to "
                      "try again.")
                       .arg(QStringLiteral("<b>%1</b>").arg(downloadVolume().toHtmlEscaped()))
                       .replace(QLatin1Char('\n'), QLatin1String("<br/>")),
                   tr("NO"), tr("YES"));
    if (!alive)
        return;
    if (again)
        unpack();
    else
        Core::instance()->setCurrentPage(PageId::ThankYouPage);
}
