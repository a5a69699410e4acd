/*
 * Waits for the current card to be taken out, then moves the run on to the next card or to a
 * closing page. A timer started in the constructor polls the card's path; once it is no longer
 * present, the card index held by Core goes up by one and decides the next page.
 */
#include "pages/sd/ejectsdpage.h"
#include "ui_ejectsdpage.h"

#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "pages/sd/carddrive.h"

namespace {
constexpr int EjectPollMs = 500;
}

EjectSDPage::EjectSDPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::EjectSDPage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-eject-sd.svg"));
    QFont bold = ui->InfoLabel->font();
    bold.setWeight(QFont::Bold);
    ui->InfoLabel->setFont(bold);
    QFont small = bold;
    small.setWeight(QFont::Normal);
    small.setPixelSize(12);
    ui->StaticLabel->setFont(small);

    m_pollTimer.setInterval(EjectPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &EjectSDPage::onDrivePollTimerTimeout);
    m_pollTimer.start();
}

EjectSDPage::~EjectSDPage() = default;

void EjectSDPage::onDrivePollTimerTimeout()
{
    Core* core = Core::instance();
    // Taking the medium out is enough; a safe eject is not needed.
    if (CardDrive::isPresent(core->sdCardPath()))
        return;
    // Stopped before the index is raised: another tick would skip a card.
    m_pollTimer.stop();

    const int next = core->sdCardIndex() + 1;
    core->setSdCardIndex(next);
    const ProductInfo* product = core->productInfo();
    // With two cards, index 0 leads to 1 and InsertSDPage, index 1 to 2 and a closing page.
    // Without a product the count is 0, so the run closes.
    const int cards = product ? int(product->sdSubproducts().size()) : 0;
    if (next < cards)
        core->setCurrentPage(PageId::InsertSDPage);
    // A card left without the new map keeps the product from being reported as updated.
    else if (core->sdCardUpdated() && !core->sdCardFailed())
        core->setCurrentPage(PageId::InformNewSDVersionPage);
    else
        core->setCurrentPage(PageId::ViewMapOnPCPage);
}
