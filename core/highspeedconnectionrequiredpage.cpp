#include "core/highspeedconnectionrequiredpage.h"
#include "ui_highspeedconnectionrequiredpage.h"

#include "ui/popup.h"
#include "ui/svgpixmap.h"
#include "core/appversion.h"
#include "core/core.h"
#include "core/requests.h"
#include "core/versiondocument.h"
#include "core/weblink.h"
#include "transfer/replysizelimit.h"
#include "transfer/replytimeout.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QVersionNumber>

namespace {

// The run-wide flag on the main window: the version is checked on the page's first showing only.
constexpr char VersionCheckedProperty[] = "CARTAVOLTA_VERSION_CHECKED";
constexpr int QuitAfterDownloadMs = 500;

// The document names the download page; only a web address is opened from it, anything else
// (a local file, another scheme) falls back to the vendor's own page.
QUrl downloadPage(const QString& urlWindows)
{
    const QUrl url(urlWindows, QUrl::TolerantMode);
    if (isWebAddress(url))
        return url;
    return Requests::cartavoltaPage();
}

}

HighSpeedConnectionRequiredPage::HighSpeedConnectionRequiredPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::HighSpeedConnectionRequiredPage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-speed-connection.svg"));
    showIllustration(ui->WarningLabel, QStringLiteral(":/images/attention.svg"), QSize(50, 43));
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::ProductLookupPage); });

    QWidget* window = Core::mainWindow();
    if (window && !window->property(VersionCheckedProperty).toBool()) {
        window->setProperty(VersionCheckedProperty, true);
        // Started from the event loop, so the page is on screen while the document comes.
        QTimer::singleShot(0, this, &HighSpeedConnectionRequiredPage::checkCartavoltaVersion);
    }
}

HighSpeedConnectionRequiredPage::~HighSpeedConnectionRequiredPage() = default;

void HighSpeedConnectionRequiredPage::checkCartavoltaVersion()
{
    ui->NextButton->setEnabled(false);
    QNetworkReply* reply = Core::instance()->networkManager()->get(
        Requests::versionDocumentRequest(QDateTime::currentSecsSinceEpoch()));
    ReplyTimeout::set(reply, Requests::VersionCheckDeadlineMs);
    ReplySizeLimit::set(reply);
    connect(reply, &QNetworkReply::finished, this, &HighSpeedConnectionRequiredPage::onVersionCheckFinished);
}

void HighSpeedConnectionRequiredPage::onVersionCheckFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // No network, an HTTP error or the deadline: nothing is known and the owner goes on.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();

    const VersionDocument document = VersionDocument::read(body);
    const QUrl download = downloadPage(document.urlWindows);
    const QVersionNumber running = QVersionNumber::fromString(AppVersion::shortVersion);
    const QVersionNumber current = QVersionNumber::fromString(document.current);
    const QVersionNumber minimum = QVersionNumber::fromString(document.minimum);
    // The version text is shown as received, but as text: markup in it must not shape the popup.
    const QString currentText = document.current.toHtmlEscaped();

    bool wantsDownload = false;
    if (!minimum.isNull() && running < minimum) {
        const QString text =
            tr("<p align=\"center\"><img src=\":/images/attention.svg\" width=\"58\" height=\"50\"></p>"
               "<p align=\"center\">Your version of Cartavolta (%1) is no longer supported.</p>"
               "<p align=\"center\">Please download version %2 to continue.</p>")
                .arg(AppVersion::shortVersion, current.isNull() ? tr("the latest") : currentText);
        wantsDownload = Popup::ask(tr("Update Required"), text, tr("EXIT"), tr("DOWNLOAD ≻"));
        if (!wantsDownload) {
            QCoreApplication::quit();
            return;
        }
    } else if (!current.isNull() && running < current) {
        const QString text =
            tr("<p align=\"center\"><img src=\":/images/info.svg\" width=\"64\" height=\"64\"></p>"
               "<p align=\"center\">A new version of Cartavolta (%2) is available. We encourage you to "
               "download it.</p><p align=\"center\">You can continue with your current version (%1) for now.</p>")
                .arg(AppVersion::shortVersion, currentText);
        wantsDownload = Popup::ask(tr("Update Available"), text, tr("LATER"), tr("DOWNLOAD ≻"));
    }

    if (wantsDownload) {
        // The browser gets a moment to take the address before the wizard goes.
        WebLink::open(download);
        QTimer::singleShot(QuitAfterDownloadMs, qApp, &QCoreApplication::quit);
        return;
    }
    ui->NextButton->setEnabled(true);
}
