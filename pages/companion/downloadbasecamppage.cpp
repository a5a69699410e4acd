/*
 * Runs the installer's download from the page's first showing to the next page. The constructor
 * hands the settings and widgets to a PageDownload, and a short timer starts the size query. When
 * the download is finished, checkMD5() asks for the verification, and handleMd5CheckResults()
 * either moves on to the installation page or offers a new download.
 */
#include "pages/companion/downloadbasecamppage.h"
#include "ui_downloadbasecamppage.h"

#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "pages/companion/downloadfolder.h"

#include <QStandardPaths>
#include <QTimer>

DownloadBaseCampPage::DownloadBaseCampPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::DownloadBaseCampPage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-download-basecamp.svg"));
    ui->DownloadedLabel->hide();
    ui->TimeLabel->hide();

    // The form and the finished step are set before the timer below can fire, so the download does
    // not start without them.
    m_download = new PageDownload(this, downloadSettings());
    m_download->setForm(ui->InfoLabel, ui->ProgressBar, ui->DownloadedLabel, ui->TimeLabel, downloadingText());
    m_download->setFinishedStep([this] { checkMD5(); });

    // Runs from the event loop, after the constructor has returned. With the page as receiver, the
    // call is dropped if the page is destroyed within the 150 milliseconds.
    QTimer::singleShot(150, this, &DownloadBaseCampPage::AskFileSize);
}

DownloadBaseCampPage::~DownloadBaseCampPage() = default;

PageDownload::Settings DownloadBaseCampPage::downloadSettings()
{
    const ProductInfo* product = Core::instance()->productInfo();
    PageDownload::Settings settings;
    // Without a product the address is empty, but the settings can still be built.
    settings.url = product ? product->baseCampDownloadUrl() : QUrl();
    settings.outputFile = DownloadFolder::baseCampInstaller();
    // The installer goes where programs go: that volume must hold it and what it installs.
    settings.freeSpaceLocation = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation).value(0);
    settings.spaceMessage = tr("Not enough free space on main drive for download and installation.");
    settings.failureText = tr("Download failed. Would you like to try again?");
    settings.giveUpPage = PageId::MajorReleaseAvailablePage;
    settings.replyPolicy = FileDownload::ReplyPolicy::CurrentReplyOnly;
    settings.keepAwake = PageDownload::KeepAwake::UntilDownloadFinished;
    settings.prepareOutput = [](QString* reason) { return DownloadFolder::ensureExists(reason); };
    return settings;
}

QString DownloadBaseCampPage::downloadingText() const
{
    return tr("<html><head/><body><p>Downloading Garmin BaseCamp...</p></body></html>");
}

void DownloadBaseCampPage::AskFileSize() { m_download->askFileSize(); }
void DownloadBaseCampPage::Download() { m_download->download(); }

void DownloadBaseCampPage::checkMD5()
{
    // The product is asked for again here instead of being kept from the start; without one, the
    // expected digest is empty.
    const ProductInfo* product = Core::instance()->productInfo();
    m_download->verify(tr("Verifying downloaded installer..."), product ? product->baseCampMd5() : QString());
}

void DownloadBaseCampPage::handleMd5CheckResults(bool ok)
{
    // A good file leaves at once. A corrupt one raises the count before the question is asked, so
    // the first passes 1 and the second in a row 2. The count starts at zero with each new page
    // and is not reset here.
    if (ok) {
        Core::instance()->setCurrentPage(PageId::InstallBaseCampPage);
        return;
    }
    // BaseCamp is needed to go on: no NO, only the download again (or, in the end, EXIT).
    if (!m_download->askDownloadAgainOrExit(tr("The downloaded installer is corrupt."), tr("\u227A BACK"),
                                            ++m_corruptInARow))
        return;
    // Gives the bar its percentage range again before the new download reports progress.
    ui->ProgressBar->setRange(0, 100);
    // From the first byte again: the download replaces the file it wrote before.
    m_download->downloadAgain();
}
