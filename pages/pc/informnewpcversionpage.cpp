#include "pages/pc/informnewpcversionpage.h"
#include "ui_informnewpcversionpage.h"

#include "ui/linebreaks.h"
#include "core/core.h"
#include "core/productinfo.h"

InformNewPCVersionPage::InformNewPCVersionPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::InformNewPCVersionPage>())
{
    ui->setupUi(this);
    const ProductInfo* product = Core::instance()->productInfo();
    // A long name wraps, even one written without spaces.
    const QString name = product ? LineBreaks::inRichText(product->productName().toHtmlEscaped()) : QString();
    const QString version = product ? product->latestVersion().toString() : QString();
    // One arg() for all three: a "%2" inside the product's name is text, not a place to fill.
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(name, Core::platformName(), version));
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::MajorReleaseAvailablePage); });
}

InformNewPCVersionPage::~InformNewPCVersionPage() = default;
