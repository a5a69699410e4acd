#include "pages/companion/downloadbasecamppage.h"
#include "ui_downloadbasecamppage.h"

#include "app/popup.h"
#include "app/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "pages/companion/downloadfolder.h"
#include "transfer/checkmd5worker.h"
#include "transfer/downloadengine.h"

#include <QPointer>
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

    const ProductInfo* product = Core::instance()->productInfo();
    m_engine = new DownloadEngine(this);
    m_engine->setUrl(product ? product->baseCampDownloadUrl() : QUrl());
    // The installer goes where programs go: that volume must hold it and what it installs.
    m_engine->setFreeSpaceLocation(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation).value(0));
    m_engine->setSpaceMessage(tr("Not enough free space on main drive for download and installation."));
    m_engine->setOutputFile(DownloadFolder::baseCampInstaller());
    m_engine->setFailureText(tr("Download failed. Would you like to try again?"));
    m_engine->setGiveUpPage(PageId::MajorReleaseAvailablePage);
    m_engine->setReplyPolicy(DownloadEngine::ReplyPolicy::CurrentReplyOnly);
    m_engine->setKeepAwake(DownloadEngine::KeepAwake::UntilDownloadFinished);
    m_engine->setForm(ui->InfoLabel, ui->ProgressBar, ui->DownloadedLabel, ui->TimeLabel, downloadingText());
    m_engine->setPrepareOutput([] { DownloadFolder::ensureExists(); });
    m_engine->setFinishedStep([this] { checkMD5(); });

    QTimer::singleShot(150, this, &DownloadBaseCampPage::AskFileSize);
}

DownloadBaseCampPage::~DownloadBaseCampPage() = default;

QString DownloadBaseCampPage::downloadingText() const
{
    return tr("<html><head/><body><p>Downloading Garmin BaseCamp...</p></body></html>");
}

void DownloadBaseCampPage::AskFileSize() { m_engine->askFileSize(); }
void DownloadBaseCampPage::Download() { m_engine->download(); }
void DownloadBaseCampPage::onFileSizeReply() { m_engine->onFileSizeReply(sender()); }
void DownloadBaseCampPage::onReplyError() { m_engine->onReplyError(sender()); }
void DownloadBaseCampPage::onNetworkReadyRead() { m_engine->onNetworkReadyRead(sender()); }
void DownloadBaseCampPage::onNetworkDownloadProgress(qlonglong received, qlonglong total)
{
    m_engine->onNetworkDownloadProgress(sender(), received, total);
}
void DownloadBaseCampPage::onNetworkDownloadFinished() { m_engine->onNetworkDownloadFinished(sender()); }
void DownloadBaseCampPage::onNetworkDownloadError() { m_engine->onNetworkDownloadError(sender()); }

void DownloadBaseCampPage::checkMD5()
{
    ui->InfoLabel->setText(tr("Verifying downloaded installer..."));
    ui->ProgressBar->setRange(0, 0);
    ui->DownloadedLabel->hide();
    ui->TimeLabel->hide();

    const ProductInfo* product = Core::instance()->productInfo();
    auto* worker = new CheckMd5Worker(this, m_engine->outputFile(), product ? product->baseCampMd5() : QString());
    connect(worker, &CheckMd5Worker::resultReady, this, &DownloadBaseCampPage::handleMd5CheckResults);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

void DownloadBaseCampPage::handleMd5CheckResults(bool ok)
{
    if (ok) {
        Core::instance()->setCurrentPage(PageId::InstallBaseCampPage);
        return;
    }
    QPointer<DownloadBaseCampPage> alive(this);
    const bool again = Popup::runAgainOrExit(tr("Error"), tr("The downloaded installer is corrupt."), tr("\u227A BACK"),
                                             ++m_corruptInARow);
    if (!alive || !again)
        return;
    ui->InfoLabel->setText(downloadingText());
    ui->ProgressBar->setRange(0, 100);
    // From the first byte again: the engine truncates the file it wrote before.
    QMetaObject::invokeMethod(this, "Download", Qt::AutoConnection);
}
