#include "pages/pc/pcupdatesavailablepage.h"
#include "ui_pcupdatesavailablepage.h"

#include "core/core.h"
#include "core/productinfo.h"
#include "core/weblink.h"
#include "core/runproperties.h"


PCUpdatesAvailablePage::PCUpdatesAvailablePage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PCUpdatesAvailablePage>())
{
    ui->setupUi(this);
    const ProductInfo* product = Core::instance()->productInfo();
    const QString latest = product ? product->latestVersion().toString() : QString();
    // One substitution for all three: a '%' in a value is never read as a placeholder.
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(Core::platformName(), RunProperties::pcMapVersion(), latest));

    connect(ui->SkipButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::MajorReleaseAvailablePage); });
    connect(ui->UpdateNowButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::DownloadMapPCPage); });
    connect(ui->WhatsChangedButton, &QPushButton::clicked, this, [] {
        if (const ProductInfo* info = Core::instance()->productInfo())
            WebLink::open(info->changelogUrl());
    });
}

PCUpdatesAvailablePage::~PCUpdatesAvailablePage() = default;
