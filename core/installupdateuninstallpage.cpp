/*
 * Offers two buttons that share one slot, which picks the next page by asking which button sent
 * the click.
 */
#include "core/installupdateuninstallpage.h"
#include "ui_installupdateuninstallpage.h"

#include "ui/svgpixmap.h"
#include "core/core.h"

InstallUpdateUninstallPage::InstallUpdateUninstallPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::InstallUpdateUninstallPage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/install-uninstall-maps.svg"));
    // The platform name fills %1, so the question ends in "your PC?".
    ui->InfoLabel->setText(tr("<html><head/><body><p>Would you like to install/update your<br/>maps or select maps "
                              "to uninstall from<br/>your %1?</p></body></html>")
                               .arg(Core::platformName()));
    connect(ui->InstallUpdateButton, &QPushButton::clicked, this, &InstallUpdateUninstallPage::onButtonClicked);
    connect(ui->UninstallButton, &QPushButton::clicked, this, &InstallUpdateUninstallPage::onButtonClicked);
}

InstallUpdateUninstallPage::~InstallUpdateUninstallPage() = default;

void InstallUpdateUninstallPage::onButtonClicked()
{
    // sender() is only set while a signal is being delivered; a direct call would take the
    // uninstall branch. The page is destroyed during this call, so no member may be used after it.
    Core::instance()->setCurrentPage(sender() == ui->InstallUpdateButton ? PageId::HighSpeedConnectionRequiredPage
                                                                         : PageId::SelectProductsPage);
}
