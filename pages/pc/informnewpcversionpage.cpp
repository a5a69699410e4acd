#include "pages/pc/informnewpcversionpage.h"
#include "ui_informnewpcversionpage.h"

#include "app/linebreaks.h"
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
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(name).arg(Core::platformName()).arg(version));
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::MajorReleaseAvailablePage); });
}

InformNewPCVersionPage::~InformNewPCVersionPage() = default;
