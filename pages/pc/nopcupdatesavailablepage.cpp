#include "pages/pc/nopcupdatesavailablepage.h"
#include "ui_nopcupdatesavailablepage.h"

#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/runproperties.h"

NoPCUpdatesAvailablePage::NoPCUpdatesAvailablePage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::NoPCUpdatesAvailablePage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-version-up-to-date.svg"));
    ui->InfoLabelTop->setText(ui->InfoLabelTop->text().arg(Core::platformName()));
    const ProductInfo* product = Core::instance()->productInfo();
    const QString latest = product ? product->latestVersion().toString() : QString();
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(RunProperties::pcMapVersion(), latest));

    connect(ui->ReinstallButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::DownloadMapPCPage); });
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::MajorReleaseAvailablePage); });
}

NoPCUpdatesAvailablePage::~NoPCUpdatesAvailablePage() = default;
