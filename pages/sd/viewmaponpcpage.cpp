#include "pages/sd/viewmaponpcpage.h"
#include "ui_viewmaponpcpage.h"

#include "app/popup.h"
#include "core/core.h"

#include <QTimer>

ViewMapOnPCPage::ViewMapOnPCPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ViewMapOnPCPage>())
{
    ui->setupUi(this);
    QTimer::singleShot(150, this, &ViewMapOnPCPage::initialization);
}

ViewMapOnPCPage::~ViewMapOnPCPage() = default;

void ViewMapOnPCPage::initialization()
{
    Core* core = Core::instance();
    const QString pc = Core::platformName();
    const bool view = Popup::run(tr("View Map on %1?").arg(pc),
                                 tr("Would you like to be able to view your preprogrammed card on your %1 in "
                                    "Garmin BaseCamp?")
                                     .arg(pc),
                                 tr("NO"), tr("YES"))
                      == 1;
    if (!view) {
        core->setCurrentPage(PageId::MajorReleaseAvailablePage);
        return;
    }
    if (core->detectBaseCamp()) {
        core->setCurrentPage(PageId::CloseGarminPage);
        return;
    }
    const bool download =
        Popup::run(tr("Garmin BaseCamp Required"),
                   tr("Garmin BaseCamp (version 4.6.2 or higher) must be installed on your %1 before you can "
                      "install your map.")
                       .arg(pc),
                   tr("SKIP"), tr("NEXT \u227B"))
        == 1;
    core->setCurrentPage(download ? PageId::DownloadBaseCampPage : PageId::MajorReleaseAvailablePage);
}
