/*
 * Shows the connection notice and, once per run, holds the Next button back while the wizard's own
 * version is checked. The constructor queues the check, checkCartavoltaVersion() starts it and
 * onVersionCheckFinished() turns the verdict into a popup. From there either the application
 * quits, or Next is enabled again and leads to the product lookup.
 */
#include "core/highspeedconnectionrequiredpage.h"
#include "ui_highspeedconnectionrequiredpage.h"

#include "ui/popup.h"
#include "ui/svgpixmap.h"
#include "core/appversion.h"
#include "core/appversioncheck.h"
#include "core/core.h"
#include "core/runproperties.h"
#include "core/weblink.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int QuitAfterDownloadMs = 500;

}

HighSpeedConnectionRequiredPage::HighSpeedConnectionRequiredPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::HighSpeedConnectionRequiredPage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-speed-connection.svg"));
    showIllustration(ui->WarningLabel, QStringLiteral(":/images/attention.svg"), QSize(50, 43));
    // Captures nothing: the main window destroys this page before setCurrentPage() returns, so the
    // lambda must not touch it afterwards.
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::ProductLookupPage); });

    // Once per run: the flag outlives the page. Without a window there is no run to check for.
    QWidget* window = Core::mainWindow();
    if (window && !RunProperties::versionChecked(window)) {
        // Set before the check runs, so a failed check is not repeated when the page is built
        // again.
        RunProperties::setVersionChecked(window, true);
        // Started from the event loop, so the page is on screen while the document comes.
        QTimer::singleShot(0, this, &HighSpeedConnectionRequiredPage::checkCartavoltaVersion);
    }
}

HighSpeedConnectionRequiredPage::~HighSpeedConnectionRequiredPage() = default;

void HighSpeedConnectionRequiredPage::checkCartavoltaVersion()
{
    ui->NextButton->setEnabled(false);
    m_versionCheck = new AppVersionCheck(Core::instance()->networkManager(), this);
    connect(m_versionCheck, &AppVersionCheck::finished, this, &HighSpeedConnectionRequiredPage::onVersionCheckFinished);
    m_versionCheck->start();
}

void HighSpeedConnectionRequiredPage::onVersionCheckFinished()
{
    if (!m_versionCheck)
        return;
    // Copied, because outcome() returns a reference into the check object, which is given up on
    // the next line while the text and download page are still needed.
    const AppVersionCheck::Outcome outcome = m_versionCheck->outcome();
    m_versionCheck->deleteLater();
    // The version text is shown as received, but as text: markup in it must not shape the popup.
    const QString currentText = outcome.current.toHtmlEscaped();

    bool wantsDownload = false;
    if (outcome.verdict == AppVersionCheck::Verdict::UpdateRequired) {
        // Both values go into one arg() call, so a "%1" inside the received version stays plain
        // text. That version is empty when the document names a minimum but no readable current
        // one.
        const QString text =
            tr("<p align=\"center\"><img src=\":/images/attention.svg\" width=\"58\" height=\"50\"></p>"
               "<p align=\"center\">Your version of Cartavolta (%1) is no longer supported.</p>"
               "<p align=\"center\">Please download version %2 to continue.</p>")
                .arg(AppVersion::shortVersion, outcome.current.isEmpty() ? tr("the latest") : currentText);
        wantsDownload = Popup::ask(tr("Update Required"), text, tr("EXIT"), tr("DOWNLOAD ≻"));
        if (!wantsDownload) {
            QCoreApplication::quit();
            return;
        }
    } else if (outcome.verdict == AppVersionCheck::Verdict::UpdateAvailable) {
        const QString text =
            tr("<p align=\"center\"><img src=\":/images/info.svg\" width=\"64\" height=\"64\"></p>"
               "<p align=\"center\">A new version of Cartavolta (%2) is available. We encourage you to "
               "download it.</p><p align=\"center\">You can continue with your current version (%1) for now.</p>")
                .arg(AppVersion::shortVersion, currentText);
        wantsDownload = Popup::ask(tr("Update Available"), text, tr("LATER"), tr("DOWNLOAD ≻"));
    }

    if (wantsDownload) {
        // The browser gets a moment to take the address before the wizard goes.
        WebLink::open(outcome.downloadPage);
        // With qApp as context the quit fires even if this page is gone by then; Next stays
        // disabled meanwhile.
        QTimer::singleShot(QuitAfterDownloadMs, qApp, &QCoreApplication::quit);
        return;
    }
    // Reached after LATER, when the version is current, and when the check failed.
    ui->NextButton->setEnabled(true);
}
