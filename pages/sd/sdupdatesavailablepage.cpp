/*
 * Fills in the recorded and the latest version, then leaves the choice to the buttons: the
 * download page, the eject step, or the change log, which opens without leaving this page.
 */
#include "pages/sd/sdupdatesavailablepage.h"
#include "ui_sdupdatesavailablepage.h"

#include "core/core.h"
#include "core/productinfo.h"
#include "core/weblink.h"


SDUpdatesAvailablePage::SDUpdatesAvailablePage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SDUpdatesAvailablePage>())
{
    ui->setupUi(this);
    const ProductInfo* product = Core::instance()->productInfo();
    // The card's own version is the one the service recorded for the product, never read from the card.
    if (product)
        ui->InfoLabel->setText(
            ui->InfoLabel->text().arg(product->sdVersion().toString(), product->latestVersion().toString()));

    // The lambda keeps the raw product pointer, so the product must outlive this page. With no
    // product or an empty change log address, a click does nothing.
    connect(ui->WhatsChangedButton, &QPushButton::clicked, this, [product] {
        if (product && !product->changelogUrl().isEmpty())
            WebLink::open(product->changelogUrl());
    });
    connect(ui->SkipButton, &QPushButton::clicked, this, [] { Core::instance()->setCurrentPage(PageId::EjectSDPage); });
    connect(ui->UpdateNowButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::DownloadMapSDPage); });
}

SDUpdatesAvailablePage::~SDUpdatesAvailablePage() = default;
