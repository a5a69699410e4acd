/*
 * Looks at the image on the card again and picks the form to match. A present image gets both
 * version numbers and the choice between reinstalling and going on to EjectSDPage. A missing image
 * or one of the wrong length gets the form built by showNoMapForm(), which leaves only the way to
 * DownloadMapSDPage.
 */
#include "pages/sd/nosdupdatesavailablepage.h"
#include "ui_nosdupdatesavailablepage.h"

#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "pages/sd/carddrive.h"
#include "pages/sd/currentcard.h"

NoSDUpdatesAvailablePage::NoSDUpdatesAvailablePage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::NoSDUpdatesAvailablePage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-version-up-to-date.svg"));

    const Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    // Both version texts stay empty when there is no product, so the page still opens.
    const QString sd = product ? product->sdVersion().toString() : QString();
    const QString latest = product ? product->latestVersion().toString() : QString();
    // The path was stored by InsertSDPage before it switched pages, and the size expected is that
    // of the current card.
    switch (CardDrive::imageState(core->sdCardPath(), currentCard().size)) {
    case CardDrive::ImageState::Present:
        // Both markers are filled in one call: the lower-numbered one gets the card's version, the
        // other the latest.
        ui->InfoLabel->setText(ui->InfoLabel->text().arg(sd, latest));
        break;
    case CardDrive::ImageState::Missing:
        showNoMapForm(tr("No map was found\non your preprogrammed card."), latest);
        break;
    case CardDrive::ImageState::WrongLength:
        showNoMapForm(tr("The map on your preprogrammed card\nis incomplete or damaged."), latest);
        break;
    }

    connect(ui->ReinstallButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::DownloadMapSDPage); });
    connect(ui->NextButton, &QPushButton::clicked, this, [] { Core::instance()->setCurrentPage(PageId::EjectSDPage); });
}

NoSDUpdatesAvailablePage::~NoSDUpdatesAvailablePage() = default;

// Needs the widgets from setupUi(), and replaces the picture and text set for an up-to-date card.
// With a latest version of 4.10 the line reads "Available version: 4.10".
void NoSDUpdatesAvailablePage::showNoMapForm(const QString& finding, const QString& latest)
{
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/attention.svg"), QSize(100, 86));
    ui->InfoLabelTop->setText(finding);
    ui->InfoLabel->setText(
        tr("<html><head/><body><p>Available version: <span style=\" font-weight:600;\">%1</span></p></body></html>")
            .arg(latest));
    ui->ReinstallButton->setText(tr("INSTALL MAP"));
    // A card without a map cannot be skipped here: installing it is the only way on.
    ui->NextButton->hide();
}
