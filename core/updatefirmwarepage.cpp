#include "core/updatefirmwarepage.h"
#include "ui_updatefirmwarepage.h"

#include "ui/basecampcheck.h"
#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/weblink.h"


UpdateFirmwarePage::UpdateFirmwarePage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::UpdateFirmwarePage>())
{
    ui->setupUi(this);
    showIllustration(ui->WarningLabel, QStringLiteral(":/images/attention.svg"), QSize(50, 43));
    connect(ui->UpdateFirmwareButton, &QPushButton::clicked, this, &UpdateFirmwarePage::onUpdateFirmwareButtonClicked);
    connect(ui->NextButton, &QPushButton::clicked, this, &UpdateFirmwarePage::onNextButtonClicked);
}

UpdateFirmwarePage::~UpdateFirmwarePage() = default;

void UpdateFirmwarePage::onUpdateFirmwareButtonClicked()
{
    const ProductInfo* product = Core::instance()->productInfo();
    if (!product)
        return;
    const QUrl& url = product->updateGpsFirmwareUrl();
    // An empty or broken address opens nothing; the owner stays here either way.
    WebLink::open(url);
}

void UpdateFirmwarePage::onNextButtonClicked()
{
    Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    // Without a description there is nothing to tell the flows apart; the page is only
    // reached after a lookup, so this is a guard and not a path.
    if (!product)
        return;

    if (!product->isPcProduct()) {
        // Every card run starts at the first card, whatever an earlier run of the process left.
        core->setSdCardIndex(0);
        core->setCurrentPage(PageId::InsertSDPage);
        return;
    }
    if (const std::optional<PageId> next = BaseCampCheck::nextPage(tr("\u227A BACK"), this))
        core->setCurrentPage(*next);
}
