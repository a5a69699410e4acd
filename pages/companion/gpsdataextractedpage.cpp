#include "pages/companion/gpsdataextractedpage.h"
#include "ui_gpsdataextractedpage.h"

#include "core/core.h"
#include "core/productinfo.h"
#include "core/weblink.h"


GPSDataExtractedPage::GPSDataExtractedPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::GPSDataExtractedPage>())
{
    ui->setupUi(this);
    const ProductInfo* product = Core::instance()->productInfo();
    const QString name = product ? product->additionalGpsDataName().toHtmlEscaped() : QString();
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(name, Core::platformName()));

    connect(ui->HowToImportButton, &QPushButton::clicked, this, [] {
        if (const ProductInfo* info = Core::instance()->productInfo())
            WebLink::open(info->additionalGpsDataInstructionsUrl());
    });
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::ThankYouPage); });
}

GPSDataExtractedPage::~GPSDataExtractedPage() = default;
