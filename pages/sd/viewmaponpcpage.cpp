/*
 * Asks whether the card's map should also be viewable on this computer. NO leads straight to
 * MajorReleaseAvailablePage; otherwise BaseCampCheck names the next page, with that same page as
 * the fallback when it names none.
 */
#include "pages/sd/viewmaponpcpage.h"
#include "ui_viewmaponpcpage.h"

#include "ui/popup.h"
#include "ui/basecampcheck.h"
#include "core/core.h"

#include <QTimer>

ViewMapOnPCPage::ViewMapOnPCPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ViewMapOnPCPage>())
{
    ui->setupUi(this);
    // The question waits for the event loop, so the popup and the page change that follows never
    // run inside the constructor.
    QTimer::singleShot(150, this, &ViewMapOnPCPage::initialization);
}

ViewMapOnPCPage::~ViewMapOnPCPage() = default;

void ViewMapOnPCPage::initialization()
{
    Core* core = Core::instance();
    const QString pc = Core::platformName();
    const bool view = Popup::ask(tr("View Map on %1?").arg(pc),
                                 tr("Would you like to be able to view your preprogrammed card on your %1 in "
                                    "Garmin BaseCamp?")
                                     .arg(pc),
                                 tr("NO"), tr("YES"));
    if (!view) {
        core->setCurrentPage(PageId::MajorReleaseAvailablePage);
        return;
    }
    // SKIP goes on without BaseCamp.
    core->setCurrentPage(BaseCampCheck::nextPage(tr("SKIP")).value_or(PageId::MajorReleaseAvailablePage));
}
