#include "pages/pc/majorreleaseavailablepage.h"
#include "ui_majorreleaseavailablepage.h"

#include "ui/popup.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/weblink.h"

#include <QTimer>

MajorReleaseAvailablePage::MajorReleaseAvailablePage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::MajorReleaseAvailablePage>())
{
    ui->setupUi(this);
    // Stays hidden until Initialization() has filled the places in the label, so the raw template
    // is not seen.
    setContentVisible(false);

    connect(ui->SkipButton, &QPushButton::clicked, this, &MajorReleaseAvailablePage::onSkipButtonClicked);
    connect(ui->LearMoreButton, &QPushButton::clicked, this, [] {
        if (const ProductInfo* product = Core::instance()->productInfo())
            WebLink::open(product->majorReleaseUrl());
    });
    connect(ui->WhatsChangedButton, &QPushButton::clicked, this, [] {
        if (const ProductInfo* product = Core::instance()->productInfo())
            WebLink::open(product->changelogUrl());
    });
    // Runs from the event loop, after the constructor has returned: Initialization() may switch to
    // another page at once, which must not happen while this one is still being built.
    QTimer::singleShot(50, this, &MajorReleaseAvailablePage::Initialization);
}

MajorReleaseAvailablePage::~MajorReleaseAvailablePage() = default;

void MajorReleaseAvailablePage::setContentVisible(bool visible)
{
    // The labels and buttons have different types, and a braced list needs one common type, hence
    // the casts.
    for (QWidget* widget : { static_cast<QWidget*>(ui->HeaderLabel), static_cast<QWidget*>(ui->InfoLabel),
                             static_cast<QWidget*>(ui->LearMoreButton), static_cast<QWidget*>(ui->SkipButton),
                             static_cast<QWidget*>(ui->WhatsChangedButton) })
        widget->setVisible(visible);
}

void MajorReleaseAvailablePage::Initialization()
{
    const ProductInfo* product = Core::instance()->productInfo();
    if (!product || !product->majorReleaseAvailable()) {
        onSkipButtonClicked();
        return;
    }
    const QVersionNumber& latest = product->latestVersion();
    // A null version has no segments and gives 0; 2024.10 gives 2024.
    const int latestMajor = latest.segmentCount() > 0 ? latest.segmentAt(0) : 0;
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(QString::number(latestMajor),
                                                     QString::number(product->majorReleaseVersion())));
    setContentVisible(true);
}

void MajorReleaseAvailablePage::onSkipButtonClicked()
{
    setContentVisible(false);
    Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    // MapInstall only serves maps on the PC; a card already is what the GPS unit reads.
    if (!product || !product->isPcProduct()) {
        core->setCurrentPage(PageId::DownloadGPSDataPage);
        return;
    }
    const bool transfer =
        Popup::ask(tr("Transfer To GPS"),
                   tr("Would you like to transfer your map(s) now to your GPS using Garmin MapInstall? You can "
                      "always do so later."),
                   tr("SKIP", "declines the offer to transfer now"), tr("YES"));
    core->setCurrentPage(transfer ? PageId::TransferToGPS2Page : PageId::DownloadGPSDataPage);
}
